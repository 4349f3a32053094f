// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A QGuiApplication on the offscreen platform for the whole test program:
// drawing a chart or laying out a PDF needs one, and no display.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

class GuiApplication : public testing::Environment {
 public:
  void SetUp() override { m_application = std::make_unique<QGuiApplication>(m_argc, m_argv); }
  void TearDown() override { m_application.reset(); }

 private:
  char m_name[5] = "test";
  char m_platformOption[10] = "-platform";
  char m_platform[10] = "offscreen";
  char* m_argv[4] = {m_name, m_platformOption, m_platform, nullptr};
  int m_argc = 3;
  std::unique_ptr<QGuiApplication> m_application;
};

[[maybe_unused]] inline testing::Environment* const kGuiApplication =
    testing::AddGlobalTestEnvironment(new GuiApplication);

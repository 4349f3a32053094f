// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A QCoreApplication for the whole test program: Qt SQL loads its drivers
// through it.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

class CoreApplication : public testing::Environment {
 public:
  void SetUp() override { m_application = std::make_unique<QCoreApplication>(m_argc, m_argv); }
  void TearDown() override { m_application.reset(); }

 private:
  int m_argc = 1;
  char m_name[5] = "test";
  char* m_argv[2] = {m_name, nullptr};
  std::unique_ptr<QCoreApplication> m_application;
};

[[maybe_unused]] inline testing::Environment* const kCoreApplication =
    testing::AddGlobalTestEnvironment(new CoreApplication);

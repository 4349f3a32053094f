// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What tells dulo517ctl and dulo517ctl-sim apart: the options each takes
// beyond the common ones, and how it applies them before the port opens.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <functional>

struct CtlProgram {
  QString description;
  std::function<void(QCommandLineParser&)> addOptions;
  // The line to fail with, or empty when the options were applied.
  std::function<QString(const QCommandLineParser&)> applyOptions;
  // On the simulated module: the simulated unit's options as given, for a
  // test record. Not set for the real port.
  std::function<QString(const QCommandLineParser&)> simulatedUnit = nullptr;
};

// Runs the tool: parses, calls the command and gives the exit status: 0
// success, 1 a result that failed, 2 a usage or environment error.
int runCtl(int argc, char* argv[], const CtlProgram& program);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// plan check: a plan read as the runner would read it, printed resolved, so
// that the engineer who approves it sees what will run.
#include "CommandLine.h"
#include "CtlCommands.h"
#include "PlanFile.h"
#include "PlanText.h"

int runPlanCheck(const QString& path) {
  const PlanRead read = readPlanFile(path);
  if (!read.file) {
    return reportError(read.error);
  }
  printText(stdout, resolvedPlanText(*read.file));
  return 0;
}

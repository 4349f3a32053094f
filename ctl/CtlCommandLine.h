// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// dulo517ctl's command line: common options, a command, and the command's
// own options and arguments. Read before any application object exists, so
// that nothing here needs a display.
#pragma once

#include <QStringList>
#include <optional>

#include "CtlProgram.h"
#include "CtlRequest.h"

struct CtlParse {
  // The request to carry out; without it the program ends with `status`:
  // 0 after --help or --version, 2 after a mistake, already reported.
  std::optional<CtlRequest> request;
  int status = 0;
};

CtlParse parseCtlCommandLine(const QStringList& arguments, const CtlProgram& program);

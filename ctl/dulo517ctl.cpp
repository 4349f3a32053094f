// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The tester's operations from a script, on the real parallel port.
#include "CommandLine.h"
#include "CtlProgram.h"

int main(int argc, char* argv[]) {
  const CtlProgram program{
      QStringLiteral("The DULO-517 measuring module on the PC's parallel port, from the command "
                     "line."),
      addPortOption, applyPortOption};
  return runCtl(argc, argv, program);
}

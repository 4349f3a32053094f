// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the module from the command line: the address search and the
// control byte.
#include <QCoreApplication>

#include "CommandLine.h"
#include "CtlCommands.h"
#include "ModuleAnswer.h"
#include "NumberText.h"

int runFind() {
  const std::vector<uint8_t> found = findModuleAddresses();
  for (const uint8_t address : found) {
    printText(stdout, integerText(address) + QLatin1Char('\n'));
  }
  if (found.empty()) {
    reportError(QStringLiteral("module not found: no address from 0 to 254 answers 40 to 43"));
    return 1;
  }
  return 0;
}

// The bare byte on standard output, which scripts read; what it means on
// standard error.
int runStatus(Dulo517Module& module) {
  const uint8_t value = module.readControlByte();
  printText(stdout, integerText(value) + QLatin1Char('\n'));
  if (!isControlByte(value)) {
    reportError(notAnswering(module.baseAddress(), value));
    return 1;
  }
  printText(stderr, QStringLiteral("%1: address %2: %3\n")
                        .arg(QCoreApplication::applicationName(),
                             QString::number(module.baseAddress()), controlByteMeaning(value)));
  return 0;
}

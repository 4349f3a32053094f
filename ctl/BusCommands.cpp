// Reading the module from the command line: the address search and the
// control byte.
#include "CommandLine.h"
#include "CtlCommands.h"
#include "NumberText.h"

int runFind() {
  const std::vector<uint8_t> found = findModuleAddresses();
  for (const uint8_t address : found) {
    printText(stdout, integerText(address) + QLatin1Char('\n'));
  }
  if (found.empty()) {
    printText(stderr, QStringLiteral("DULO-517: module not found\n"));
    return 1;
  }
  return 0;
}

int runStatus(Dulo517Module& module) {
  printText(stdout, integerText(module.readControlByte()) + QLatin1Char('\n'));
  return 0;
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The module's outputs from the command line: the same writes as the
// window's mode boxes, DAC field and Reset.
#include "CommandLine.h"
#include "CtlCommands.h"
#include "NumberText.h"
#include "RegisterMap.h"

namespace {

QString dacText(uint16_t code) {
  return QStringLiteral("dac %1 (%2 mV)").arg(integerText(code), integerText(dacMillivolts(code)));
}

QString modeText(uint8_t modeByte) {
  QString text = QStringLiteral("mode %1 (").arg(integerText(modeByte));
  for (int bit = 0; bit < 4; ++bit) {
    text += QStringLiteral("d%1 %2").arg(bit).arg((modeByte >> bit) & 1 ? QStringLiteral("on")
                                                                        : QStringLiteral("off"));
    text += bit < 3 ? QStringLiteral(", ") : QStringLiteral(")");
  }
  return text;
}

}  // namespace

int runMode(Dulo517Module& module, uint8_t modeByte) {
  module.writeMode(modeByte);
  printText(stdout, modeText(modeByte) + QLatin1Char('\n'));
  return 0;
}

int runDac(Dulo517Module& module, uint16_t code) {
  module.writeDac(code);
  printText(stdout, dacText(code) + QLatin1Char('\n'));
  return 0;
}

// What the window's Reset writes when no box is checked and the DAC field
// already shows 2048.
int runReset(Dulo517Module& module) {
  module.writeMode(0);
  module.writeDac(dulo517::kDacZeroVolt);
  printText(stdout, modeText(0) + QStringLiteral(", ") + dacText(dulo517::kDacZeroVolt) +
                        QLatin1Char('\n'));
  return 0;
}

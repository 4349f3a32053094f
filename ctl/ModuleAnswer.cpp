// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModuleAnswer.h"

#include "RegisterMap.h"

namespace {

// What a bus with nothing on it, or no port, reads.
constexpr uint8_t kNothingOnTheBus = 255;

}  // namespace

// Both bounds count as an answer, while the 255 of an empty bus falls outside them.
bool isControlByte(uint8_t value) {
  return value >= dulo517::kControlByteLowest && value <= dulo517::kControlByteHighest;
}

// Every byte but the idle one comes out as measuring, even one out of range, so isControlByte has
// to be asked first.
QString controlByteMeaning(uint8_t value) {
  return value == dulo517::kControlByteIdle ? QStringLiteral("at rest (no measuring gate open)")
                                            : QStringLiteral("measuring (a gate is open)");
}

QString notAnswering(uint8_t address, uint8_t value) {
  // Tested first because 255 is out of range too and would otherwise get the wrong-device message
  // below, as 12 does.
  if (value == kNothingOnTheBus) {
    return QStringLiteral(
               "nothing answers at address %1 (it reads 255): no module there, or no "
               "port")
        .arg(address);
  }
  return QStringLiteral("address %1 reads %2, which is no DULO-517's control byte (40 to 43)")
      .arg(address)
      .arg(value);
}

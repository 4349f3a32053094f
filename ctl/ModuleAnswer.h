// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the module's control byte says, for a person reading a command's
// messages: the byte itself goes to standard output for scripts.
#pragma once

#include <QString>
#include <cstdint>

// 40 to 43: the module answers.
bool isControlByte(uint8_t value);

// "at rest (no measuring gate open)", "measuring (a gate is open)".
QString controlByteMeaning(uint8_t value);

// For a byte that is no control byte: "nothing answers at address 240 (it
// reads 255)" or "address 240 reads 12, which is no DULO-517's control byte
// (40 to 43)".
QString notAnswering(uint8_t address, uint8_t value);

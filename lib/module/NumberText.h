// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Number parsing and formatting for the window's fields and labels. Fixed
// rules, independent of the user's locale.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

struct FieldNumber {
  // On success the number with its sign. On failure the number formed by the
  // digits read before the failing character, without the sign (a decimal
  // number too large for 32 bits wraps), or 0 when no digit was read.
  int32_t value = 0;
  bool ok = false;
};

// Leading spaces, an optional sign, then decimal digits or a "$", "x", "X",
// "0x" or "0X" prefix and up to eight significant hexadecimal digits taken as
// a 32-bit pattern. The text must end right after the digits.
FieldNumber parseFieldNumber(QStringView text);

// A plain decimal such as 1234.5 or 2000: ASCII digits with at most one
// point among or after them, and nothing else (no sign, exponent, grouping
// or blank), as a script writes a frequency.
std::optional<double> parsePlainDecimal(QStringView text);

// Decimal digits with a leading "-" when negative: 0, 240, -2048.
QString integerText(int64_t value);

// Rounded to 5 decimals with "." as the point: 0.50000, 655.35000.
QString fixedText(double value);

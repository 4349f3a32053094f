// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialNumber.h"

#include <QRegularExpression>

#include "NameText.h"

namespace {

// Turns typed or scanned text into either a serial or the reason it is refused. The end is trimmed
// first, then the name rule runs, then the plan's pattern, and the first check to fail returns.
bool isTrailingBlank(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
         c == QLatin1Char('\n');
}

SerialCheck refused(const QString& why) { return {std::nullopt, why}; }

}  // namespace

SerialCheck checkSerial(const QString& typed, const QString& pattern) {
  QString serial = typed;
  while (!serial.isEmpty() && isTrailingBlank(serial.back())) {
    serial.chop(1);
  }
  if (const QString problem =
          nameProblem(QStringLiteral("the serial number"), serial, kLongestSerial);
      !problem.isEmpty()) {
    return refused(problem);
  }
  if (!pattern.isEmpty()) {
    // Anchored, the pattern must cover the whole serial: A\d{3} takes A123 but not XA1234, which
    // an unanchored match would accept.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    if (!expression.match(serial).hasMatch()) {
      return refused(QStringLiteral("the serial number '%1' does not match the plan's pattern %2")
                         .arg(serial, pattern));
    }
  }
  return {serial, QString()};
}

#include "SerialNumber.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

bool isTrailingBlank(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
         c == QLatin1Char('\n');
}

// Letters, digits, marks, punctuation, symbols and the plain space; no
// control characters, no other separators.
bool isPrintable(QChar c) { return c == QLatin1Char(' ') || (c.isPrint() && !c.isSpace()); }

SerialCheck refused(const QString& why) { return {std::nullopt, why}; }

}  // namespace

SerialCheck checkSerial(const QString& typed, const QString& pattern) {
  QString serial = typed;
  while (!serial.isEmpty() && isTrailingBlank(serial.back())) {
    serial.chop(1);
  }
  if (serial.isEmpty()) {
    return refused(QStringLiteral("the serial number is empty"));
  }
  if (serial.size() > kLongestSerial) {
    return refused(
        QStringLiteral("the serial number is longer than %1 characters").arg(kLongestSerial));
  }
  if (serial.front() == QLatin1Char(' ')) {
    return refused(QStringLiteral("the serial number begins with a blank"));
  }
  if (!std::all_of(serial.begin(), serial.end(), isPrintable)) {
    return refused(QStringLiteral("the serial number holds a character that is not printable"));
  }
  if (!pattern.isEmpty()) {
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    if (!expression.match(serial).hasMatch()) {
      return refused(QStringLiteral("the serial number '%1' does not match the plan's pattern %2")
                         .arg(serial, pattern));
    }
  }
  return {serial, QString()};
}

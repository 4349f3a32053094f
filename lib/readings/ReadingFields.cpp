#include "ReadingFields.h"

QStringList readingFieldNames() {
  return {QStringLiteral("time"),
          QStringLiteral("seconds"),
          QStringLiteral("reference_count"),
          QStringLiteral("converter_count"),
          QStringLiteral("frequency_hz"),
          QStringLiteral("period_ms"),
          QStringLiteral("timed_out"),
          QStringLiteral("over_range"),
          QStringLiteral("min_hz"),
          QStringLiteral("max_hz"),
          QStringLiteral("pass")};
}

QString timeText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

QString secondsText(double seconds) { return QString::number(seconds, 'f', 3); }

QString hertzText(double hertz) { return QString::number(hertz, 'f', 4); }

QString millisecondsText(double milliseconds) { return QString::number(milliseconds, 'f', 5); }

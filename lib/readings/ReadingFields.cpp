#include "ReadingFields.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kDefaultHertzDecimals = 4;
constexpr int kMostHertzDecimals = 6;

}  // namespace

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
          QStringLiteral("pass"),
          QStringLiteral("resolution_hz")};
}

QString timeText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

QString secondsText(double seconds) { return QString::number(seconds, 'f', 3); }

QString hertzText(double hertz) { return QString::number(hertz, 'f', 4); }

QString millisecondsText(double milliseconds) { return QString::number(milliseconds, 'f', 5); }

QString exactText(double value) {
  return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString hertzTextTo(double hertz, std::optional<double> resolutionHertz) {
  if (!resolutionHertz || !(*resolutionHertz > 0)) {
    return QString::number(hertz, 'f', kDefaultHertzDecimals);
  }
  const double decimals = std::ceil(-std::log10(*resolutionHertz));
  return QString::number(hertz, 'f',
                         static_cast<int>(std::clamp(decimals, 0.0, double{kMostHertzDecimals})));
}

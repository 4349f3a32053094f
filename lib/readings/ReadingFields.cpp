#include "ReadingFields.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kDefaultHertzDecimals = 4;
constexpr int kMostHertzDecimals = 6;
// Past this, the value itself rather than more rounded digits.
constexpr int kMostLimitDecimals = 9;

// The shown value passes where the reading does.
bool judgedAlike(double shown, double hertz, const Limits& limits) {
  Reading reading;
  reading.frequencyHertz = hertz;
  Reading shownReading;
  shownReading.frequencyHertz = shown;
  return limits.passes(reading) == limits.passes(shownReading);
}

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

QString hertzTextTo(double hertz, std::optional<double> resolutionHertz, const Limits& limits) {
  int decimals = kDefaultHertzDecimals;
  if (resolutionHertz && *resolutionHertz > 0) {
    const double supported = std::ceil(-std::log10(*resolutionHertz));
    decimals = static_cast<int>(std::clamp(supported, 0.0, double{kMostHertzDecimals}));
  }
  QString text = QString::number(hertz, 'f', decimals);
  while (!judgedAlike(text.toDouble(), hertz, limits)) {
    if (decimals == kMostLimitDecimals) {
      return exactText(hertz);
    }
    text = QString::number(hertz, 'f', ++decimals);
  }
  return text;
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadingFields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

constexpr int kDefaultHertzDecimals = 4;
constexpr int kDefaultMillisecondDecimals = 5;
// Finer than any reading of the module resolves, in the unit shown.
constexpr int kMostDecimals = 6;
// Past this, the value itself rather than more rounded digits.
constexpr int kMostLimitDecimals = 9;
// From here up a frequency is shown in kHz.
constexpr double kKilohertzFrom = 10'000;
constexpr double kThousand = 1000;

// The shown value passes where the reading does.
bool judgedAlike(double shown, double hertz, const Limits& limits) {
  Reading reading;
  reading.frequencyHertz = hertz;
  Reading shownReading;
  shownReading.frequencyHertz = shown;
  return limits.passes(reading) == limits.passes(shownReading);
}

// The decimals whose last digit is the first finer than `resolution`:
// 1 for 0.36, 2 for 0.033, 0 for 4 or 160.
int decimalsFor(double resolution, int most) {
  const double supported = std::ceil(-std::log10(resolution));
  return static_cast<int>(std::clamp(supported, 0.0, static_cast<double>(most)));
}

// The decimals of the unit that is 10^exponent base units which a
// resolution in the base unit supports, or `baseDecimals` of the base unit
// without one.
int unitDecimals(std::optional<double> resolution, int baseDecimals, int exponent) {
  if (resolution && *resolution > 0) {
    return decimalsFor(*resolution / std::pow(10.0, exponent), kMostDecimals);
  }
  return std::max(baseDecimals + exponent, 0);
}

// Hz to `decimals` decimals of the unit that is 10^exponent Hz, with more
// where fewer would round across a limit. The shown text is read back with
// its exponent, so that the judgement is of the very value a reader sees.
QString judgedText(double hertz, int exponent, int decimals, const Limits& limits) {
  const double unit = std::pow(10.0, exponent);
  const QString back = QStringLiteral("e%1").arg(exponent);
  QString text = QString::number(hertz / unit, 'f', decimals);
  while (!judgedAlike((text + back).toDouble(), hertz, limits)) {
    if (decimals == kMostLimitDecimals + exponent) {
      return exponent == 0 ? exactText(hertz) : exactText(hertz / unit);
    }
    text = QString::number(hertz / unit, 'f', ++decimals);
  }
  return text;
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
          QStringLiteral("resolution_hz"),
          QStringLiteral("reference_ppm")};
}

QString timeText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

QString secondsText(double seconds) { return QString::number(seconds, 'f', 3); }

// std::to_chars gives the shortest digits that read back as the same
// double, whatever the locale.
QString exactText(double value) {
  std::array<char, 400> buffer{};
  const std::to_chars_result result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString significantText(double value, int digits) {
  if (value == 0 || !std::isfinite(value)) {
    return QString::number(value, 'f', 0);
  }
  const int magnitude = static_cast<int>(std::floor(std::log10(std::abs(value))));
  const int lastDigit = magnitude - digits + 1;
  if (lastDigit > 0) {
    // Rounded in the whole part too: 160 rather than 161.
    const double step = std::pow(10.0, lastDigit);
    return QString::number(std::round(value / step) * step, 'f', 0);
  }
  int decimals = -lastDigit;
  QString text = QString::number(value, 'f', decimals);
  // Rounded up to the next power of ten (9.996 at 3 is 10.0): one digit less.
  if (decimals > 0 && std::abs(text.toDouble()) >= std::pow(10.0, magnitude + 1)) {
    text = QString::number(value, 'f', --decimals);
  }
  return text;
}

QString hertzTextTo(double hertz, std::optional<double> resolutionHertz, const Limits& limits) {
  return judgedText(hertz, 0, unitDecimals(resolutionHertz, kDefaultHertzDecimals, 0), limits);
}

QString frequencyText(double hertz, std::optional<double> resolutionHertz, const Limits& limits) {
  if (std::abs(hertz) < kKilohertzFrom) {
    return hertzTextTo(hertz, resolutionHertz, limits) + QStringLiteral(" Hz");
  }
  constexpr int kKiloExponent = 3;
  const int decimals = unitDecimals(resolutionHertz, kDefaultHertzDecimals, kKiloExponent);
  return judgedText(hertz, kKiloExponent, decimals, limits) + QStringLiteral(" kHz");
}

QString periodText(double milliseconds, std::optional<double> resolutionMilliseconds) {
  if (std::abs(milliseconds) >= 1) {
    const int decimals = unitDecimals(resolutionMilliseconds, kDefaultMillisecondDecimals, 0);
    return QString::number(milliseconds, 'f', decimals) + QStringLiteral(" ms");
  }
  constexpr int kMicroFromMilli = -3;
  const int decimals =
      unitDecimals(resolutionMilliseconds, kDefaultMillisecondDecimals, kMicroFromMilli);
  return QString::number(milliseconds * kThousand, 'f', decimals) + QStringLiteral(" µs");
}

QString spreadText(double hertz, int digits) {
  return significantText(hertz, digits) + QStringLiteral(" Hz");
}

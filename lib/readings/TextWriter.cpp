// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextWriter.h"

#include "ReadingFields.h"

namespace {

// Wide enough for a day's seconds, a 16-bit count, the widest frequency
// ("1.52590 Hz", "1100.0 kHz") and period ("655.35000 ms") with their units,
// so that the columns stay aligned.
constexpr int kSecondsWidth = 10;
constexpr int kCountWidth = 5;
constexpr int kFrequencyWidth = 12;
constexpr int kPeriodWidth = 12;

// With the digits the reading's resolution supports, and any it takes to
// stay on its side of a limit.
QString frequencyColumn(const Reading& reading, const Limits& limits) {
  if (!reading.frequencyHertz) {
    return QStringLiteral("- Hz");
  }
  return frequencyText(*reading.frequencyHertz, reading.resolutionHertz, limits);
}

// To the same share of itself as the frequency's resolution is of the
// frequency: one reference count tells both.
QString periodColumn(const Reading& reading) {
  if (!reading.periodMilliseconds) {
    return QStringLiteral("- ms");
  }
  std::optional<double> resolution;
  if (reading.resolutionHertz && reading.frequencyHertz && *reading.frequencyHertz > 0) {
    resolution = *reading.periodMilliseconds * *reading.resolutionHertz / *reading.frequencyHertz;
  }
  return periodText(*reading.periodMilliseconds, resolution);
}

// Two significant digits: the resolution's own accuracy is no better.
QString resolutionText(const Reading& reading) {
  constexpr int kDigits = 2;
  if (!reading.resolutionHertz) {
    return {};
  }
  return QStringLiteral("  res ") + spreadText(*reading.resolutionHertz, kDigits);
}

QString markers(const Reading& reading) {
  QString text;
  if (reading.timedOut) {
    text += QStringLiteral("  timed out");
  }
  if (reading.overRange) {
    text += QStringLiteral("  over range");
  }
  if (reading.pass) {
    text += *reading.pass ? QStringLiteral("  pass") : QStringLiteral("  FAIL");
  }
  return text;
}

}  // namespace

TextWriter::TextWriter(QIODevice& output, const Limits& limits)
    : m_output(output), m_limits(limits) {}

void TextWriter::write(const Reading& reading) {
  const QString line =
      timeText(reading.time) + QLatin1Char(' ') +
      secondsText(reading.seconds).rightJustified(kSecondsWidth) + QStringLiteral(" s  ref ") +
      QString::number(reading.referenceCount).rightJustified(kCountWidth) +
      QStringLiteral("  conv ") +
      QString::number(reading.converterCount).rightJustified(kCountWidth) + QStringLiteral("  ") +
      frequencyColumn(reading, m_limits).rightJustified(kFrequencyWidth) + QStringLiteral("  ") +
      periodColumn(reading).rightJustified(kPeriodWidth) + resolutionText(reading) +
      markers(reading);
  m_output.write((line + QLatin1Char('\n')).toUtf8());
}

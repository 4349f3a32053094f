#include "TextWriter.h"

#include "ReadingFields.h"

namespace {

// Wide enough for a day's seconds, a 16-bit count, 1 MHz and the longest
// period a 16-bit reference count spans (655.35000 ms), so that the columns
// stay aligned.
constexpr int kSecondsWidth = 10;
constexpr int kCountWidth = 5;
constexpr int kHertzWidth = 12;
constexpr int kMillisecondsWidth = 9;

QString optionalText(std::optional<double> value, QString (*text)(double)) {
  return value ? text(*value) : QStringLiteral("-");
}

// With the digits the reading's resolution supports, and any it takes to
// stay on its side of a limit.
QString frequencyText(const Reading& reading, const Limits& limits) {
  if (!reading.frequencyHertz) {
    return QStringLiteral("-");
  }
  return hertzTextTo(*reading.frequencyHertz, reading.resolutionHertz, limits);
}

QString resolutionText(const Reading& reading) {
  if (!reading.resolutionHertz) {
    return {};
  }
  return QStringLiteral("  res %1 Hz").arg(QString::number(*reading.resolutionHertz, 'g', 2));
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
      frequencyText(reading, m_limits).rightJustified(kHertzWidth) + QStringLiteral(" Hz  ") +
      optionalText(reading.periodMilliseconds, millisecondsText)
          .rightJustified(kMillisecondsWidth) +
      QStringLiteral(" ms") + resolutionText(reading) + markers(reading);
  m_output.write((line + QLatin1Char('\n')).toUtf8());
}

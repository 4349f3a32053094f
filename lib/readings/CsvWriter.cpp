// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvWriter.h"

#include "ReadingFields.h"

namespace {

QString optionalText(std::optional<double> value, QString (*text)(double)) {
  return value ? text(*value) : QString();
}

QString flagText(bool flag) { return flag ? QStringLiteral("1") : QStringLiteral("0"); }

QString passText(std::optional<bool> pass) { return pass ? flagText(*pass) : QString(); }

}  // namespace

CsvWriter::CsvWriter(QIODevice& output, const Limits& limits)
    : m_output(output), m_limits(limits) {}

void CsvWriter::begin() { m_output.write((readingFieldNames().join(',') + '\n').toUtf8()); }

// Every row repeats the limits, so that a row read on its own still knows
// the band it was judged by. The numbers are written in full, so that the
// statistics of the log are the run's.
void CsvWriter::write(const Reading& reading) {
  const QStringList fields = {timeText(reading.time),
                              secondsText(reading.seconds),
                              QString::number(reading.referenceCount),
                              QString::number(reading.converterCount),
                              optionalText(reading.frequencyHertz, exactText),
                              optionalText(reading.periodMilliseconds, exactText),
                              flagText(reading.timedOut),
                              flagText(reading.overRange),
                              optionalText(m_limits.minimumHertz, exactText),
                              optionalText(m_limits.maximumHertz, exactText),
                              passText(reading.pass),
                              optionalText(reading.resolutionHertz, exactText),
                              optionalText(reading.referencePpm, exactText)};
  m_output.write((fields.join(',') + '\n').toUtf8());
}

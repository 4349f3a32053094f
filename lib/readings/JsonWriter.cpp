// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonWriter.h"

#include "ReadingFields.h"

namespace {

// The numbers are written as text rather than through QJsonValue, so that
// the seconds keep the fixed decimals the other formats show, and every
// other number its shortest exact text.
QString numberValue(std::optional<double> value, QString (*text)(double)) {
  return value ? text(*value) : QStringLiteral("null");
}

QString booleanValue(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString passValue(std::optional<bool> pass) {
  return pass ? booleanValue(*pass) : QStringLiteral("null");
}

// The time is the only string; its ISO 8601 text needs no escaping.
QString stringValue(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace

JsonWriter::JsonWriter(QIODevice& output, const Limits& limits)
    : m_output(output), m_limits(limits) {}

void JsonWriter::write(const Reading& reading) {
  const QStringList values = {stringValue(timeText(reading.time)),
                              secondsText(reading.seconds),
                              QString::number(reading.referenceCount),
                              QString::number(reading.converterCount),
                              numberValue(reading.frequencyHertz, exactText),
                              numberValue(reading.periodMilliseconds, exactText),
                              booleanValue(reading.timedOut),
                              booleanValue(reading.overRange),
                              numberValue(m_limits.minimumHertz, exactText),
                              numberValue(m_limits.maximumHertz, exactText),
                              passValue(reading.pass),
                              numberValue(reading.resolutionHertz, exactText),
                              numberValue(reading.referencePpm, exactText)};
  const QStringList names = readingFieldNames();
  QStringList members;
  for (qsizetype i = 0; i < names.size(); ++i) {
    members.append(stringValue(names[i]) + QLatin1Char(':') + values[i]);
  }
  m_output.write((QLatin1Char('{') + members.join(',') + QStringLiteral("}\n")).toUtf8());
}

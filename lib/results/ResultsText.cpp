// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultsText.h"

#include <QLocale>
#include <QStringList>

#include "MessageText.h"

// Gives the listing, the export and a shown record one spelling for each kind of value, and fits
// text to where it goes. Absent values turn into fixed text or an empty string, so callers need no
// special case. csvField() and jsonForTerminal() work on finished text: the first takes one field
// before the fields are joined, the second a whole JSON document after it is written.
std::optional<ResultsFormat> resultsFormatNamed(const QString& name) {
  if (name == QLatin1String("text")) {
    return ResultsFormat::Text;
  }
  if (name == QLatin1String("csv")) {
    return ResultsFormat::Csv;
  }
  if (name == QLatin1String("json")) {
    return ResultsFormat::Json;
  }
  return std::nullopt;
}

QString runOutcomeText(const std::optional<Outcome>& outcome) {
  return outcome ? outcomeName(*outcome) : QStringLiteral("INCOMPLETE");
}

QString runFlags(bool engineering, bool simulated) {
  QStringList flags;
  if (engineering) {
    flags << QStringLiteral("engineering");
  }
  if (simulated) {
    flags << QStringLiteral("simulated");
  }
  return flags.join(QLatin1Char(','));
}

QString numberText(const std::optional<double>& value) {
  return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest) : QString();
}

QString expectedText(const std::vector<int>& expected) {
  QStringList values;
  for (const int value : expected) {
    values << QString::number(value);
  }
  return values.join(QLatin1Char('|'));
}

QString csvField(const QString& text) {
  QString field = escapedForMessage(text);
  static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
  // The apostrophe goes in before the quoting below, so it ends up inside the quotes: =A,B becomes
  // '=A,B and then "'=A,B".
  if (!field.isEmpty() && kFormulaStarts.contains(field.front())) {
    field.prepend(QLatin1Char('\''));
  }
  if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"'))) {
    return field;
  }
  // Inner quotes are doubled before the outer pair is added; the other way round, the outer pair
  // would be doubled too.
  field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + field + QLatin1Char('"');
}

QByteArray jsonForTerminal(const QByteArray& json) {
  const QString text = QString::fromUtf8(json);
  QString safe;
  safe.reserve(text.size());
  for (const QChar c : text) {
    // The writer escapes C0 controls itself, and keeps its own line ends.
    if (c.unicode() >= 0x7F && isEscapedInMessage(c)) {
      safe += QStringLiteral("\\u") +
              QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0'));
    } else {
      safe += c;
    }
  }
  return safe.toUtf8();
}

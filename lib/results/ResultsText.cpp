#include "ResultsText.h"

#include <QLocale>
#include <QStringList>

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

QString runFlags(bool approved, bool simulated) {
  QStringList flags;
  if (!approved) {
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
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
      !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
    return text;
  }
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

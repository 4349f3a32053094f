// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatisticsFormats.h"

#include <QStringList>
#include <cmath>
#include <optional>
#include <vector>

#include "ReadingFields.h"

namespace {

// One figure: its key for programs, and its value, a count or a number.
struct Figure {
  // Goes into JSON and CSV as it is, with no escaping or quoting, so a key must hold no quote,
  // backslash, comma or newline. Only the pointer is kept; the string literals used here last as
  // long as the program.
  const char* key;
  // Empty for a figure there is none of, which valueText keeps apart from a real 0.
  std::optional<double> value;
  // Makes valueText print a whole number instead of going through exactText.
  bool count = false;
};

// Counts travel as double so that they share a list with the measured figures. A double holds
// whole numbers exactly up to 2^53, so the cast back in valueText loses nothing below that.
std::optional<double> countValue(int64_t count) { return static_cast<double>(count); }

// The one list behind both the JSON and the CSV, in the order they are written. Renaming a key
// here changes what programs read in both formats.
std::vector<Figure> figuresOf(const FrequencyStatistics& s) {
  return {{"readings", countValue(s.readings()), true},
          {"timed_out", countValue(s.timedOut()), true},
          {"over_range", countValue(s.overRange()), true},
          {"failed", countValue(s.failed()), true},
          {"frequencies", countValue(s.frequencies()), true},
          {"mean_hz", s.meanHertz()},
          {"standard_deviation_hz", s.standardDeviationHertz()},
          {"minimum_hz", s.minimumHertz()},
          {"maximum_hz", s.maximumHertz()},
          {"allan_deviation_hz", s.allanDeviationHertz()},
          {"allan_tau_s", s.allanTauSeconds()},
          {"allan_deviation_fractional", s.allanDeviationFractional()},
          {"reference_ppm", s.referencePpm()}};
}

// With the readings taken again last, only where a run took some: a log does
// not hold them, and its statistics are the run's.
std::vector<Figure> runFiguresOf(const FrequencyStatistics& s) {
  std::vector<Figure> figures = figuresOf(s);
  // Without any, the key is left out rather than given as 0, so a reader of the output has to take
  // a missing taken_again as none.
  if (s.takenAgain() > 0) {
    figures.push_back({"taken_again", countValue(s.takenAgain()), true});
  }
  return figures;
}

// The caller chooses the text for a missing value, since JSON needs the word null and CSV leaves
// the field empty.
QString valueText(const Figure& figure, const QString& none) {
  if (!figure.value) {
    return none;
  }
  return figure.count ? QString::number(static_cast<int64_t>(*figure.value))
                      : exactText(*figure.value);
}

QString figureLine(const QString& name, const QString& figure) {
  return name + QStringLiteral(": ") + figure + QLatin1Char('\n');
}

// A deviation to three significant digits, whatever its size.
constexpr int kSpreadDigits = 3;

QString spreadFigure(std::optional<double> hertz) {
  return hertz ? spreadText(*hertz, kSpreadDigits) : QStringLiteral("-");
}

// A reading's value, to the digits of the finest reading.
QString readingFigure(std::optional<double> hertz, const FrequencyStatistics& statistics) {
  // No limits are passed on, so the resolution alone sets the decimals: a finest reading of 0.033
  // Hz gives two below 10 kHz. Without a resolution, frequencyText falls back to its default
  // digits.
  return hertz ? frequencyText(*hertz, statistics.finestResolutionHertz()) : QStringLiteral("-");
}

// The mean of n readings tells their resolution over the square root of n.
QString meanFigure(const FrequencyStatistics& statistics) {
  const std::optional<double> mean = statistics.meanHertz();
  if (!mean) {
    return QStringLiteral("-");
  }
  std::optional<double> resolution = statistics.finestResolutionHertz();
  // Changes the local copy only. With a finest resolution of 0.36 Hz, 100 frequencies give 0.036
  // Hz, so the mean is shown to two decimals where a single reading would get one.
  if (resolution) {
    *resolution /= std::sqrt(static_cast<double>(statistics.frequencies()));
  }
  return frequencyText(*mean, resolution);
}

// Two significant digits, as engineers write an oscillator's stability:
// 6.2e-06.
QString fractionalText(std::optional<double> fractional) {
  // The 'g' format drops trailing zeros and turns to an exponent only below 0.0001: 0.00062 stays
  // as it is, and 0.000005 becomes 5e-06.
  return fractional ? QString::number(*fractional, 'g', 2) : QStringLiteral("-");
}

// "0.0123 Hz at tau 0.200 s (6.2e-06 of the mean)".
QString allanFigure(const FrequencyStatistics& statistics) {
  const std::optional<double> allan = statistics.allanDeviationHertz();
  if (!allan) {
    return QStringLiteral("-");
  }
  // value() throws when there is no tau, so the statistics must give a tau whenever they give an
  // Allan deviation.
  QString text = spreadFigure(allan) +
                 QStringLiteral(" at tau %1 s")
                     .arg(significantText(statistics.allanTauSeconds().value(), kSpreadDigits));
  // The fraction may be missing on its own; the line then ends after the tau.
  if (const std::optional<double> fractional = statistics.allanDeviationFractional()) {
    text += QStringLiteral(" (%1 of the mean)").arg(fractionalText(fractional));
  }
  return text;
}

// "50 ppm": what the log's frequencies were already corrected by, which is
// not applied again.
QString referenceFigure(const FrequencyStatistics& statistics) {
  const std::optional<double> ppm = statistics.referencePpm();
  return ppm ? exactText(*ppm) + QStringLiteral(" ppm") : QStringLiteral("-");
}

// A column a figure, aligned under its heading.
const QStringList kAllanHeadings = {QStringLiteral("readings"), QStringLiteral("tau (s)"),
                                    QStringLiteral("terms"), QStringLiteral("deviation (Hz)"),
                                    QStringLiteral("fractional")};

// Cells are matched to headings by position, so a row may have no more cells than kAllanHeadings.
// A cell wider than its heading is not cut but pushes the rest of its row to the right.
QString allanRow(const QStringList& cells) {
  QString row;
  for (qsizetype index = 0; index < cells.size(); ++index) {
    row += QStringLiteral("  ") + cells[index].rightJustified(kAllanHeadings[index].size());
  }
  return row + QLatin1Char('\n');
}

QString allanTableText(const FrequencyStatistics& statistics) {
  // The headings go through allanRow as well, which gives them the same two-space gaps as the
  // figures below.
  QString text = QStringLiteral("Allan deviation by tau:\n") + allanRow(kAllanHeadings);
  for (const AllanPoint& point : statistics.allanTable()) {
    text += allanRow(
        {QString::number(point.readings), significantText(point.tauSeconds, kSpreadDigits),
         QString::number(point.terms), significantText(point.deviationHertz, kSpreadDigits),
         fractionalText(point.fractional)});
  }
  return text;
}

// A point's figures in full, by key.
std::vector<Figure> allanFiguresOf(const AllanPoint& point) {
  // Shared by the JSON and CSV tables, so that a figure added here appears in both.
  return {{"readings", countValue(point.readings), true},
          {"tau_s", point.tauSeconds},
          {"terms", countValue(point.terms), true},
          {"deviation_hz", point.deviationHertz},
          {"deviation_fractional", point.fractional}};
}

// A fragment, not a whole JSON value: it starts with a comma and must be placed after an existing
// member of an object. With no points it is an empty array.
QString allanTableJson(const FrequencyStatistics& statistics) {
  QStringList points;
  for (const AllanPoint& point : statistics.allanTable()) {
    QStringList members;
    for (const Figure& figure : allanFiguresOf(point)) {
      members.append(
          QStringLiteral("\"%1\":%2")
              .arg(QLatin1String(figure.key), valueText(figure, QStringLiteral("null"))));
    }
    points.append(QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}'));
  }
  return QStringLiteral(",\"allan\":[") + points.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString allanTableCsv(const FrequencyStatistics& statistics) {
  QString text;
  for (const AllanPoint& point : statistics.allanTable()) {
    for (const Figure& figure : allanFiguresOf(point)) {
      // CSV has no nesting, so the point's number of readings becomes part of the key: the tau for
      // 2 readings is under allan_2_tau_s. Keys stay distinct as long as no two points have the
      // same number of readings.
      text += QStringLiteral("allan_%1_%2,%3\n")
                  .arg(QString::number(point.readings), QLatin1String(figure.key),
                       valueText(figure, QString()));
    }
  }
  return text;
}

}  // namespace

// Built line by line rather than from figuresOf, so a new figure has to be added here separately.
// The Allan deviation, its tau and its fraction share one line.
QString statisticsText(const FrequencyStatistics& statistics) {
  return figureLine(QStringLiteral("readings"), QString::number(statistics.readings())) +
         figureLine(QStringLiteral("timed out"), QString::number(statistics.timedOut())) +
         figureLine(QStringLiteral("over range"), QString::number(statistics.overRange())) +
         figureLine(QStringLiteral("failed"), QString::number(statistics.failed())) +
         figureLine(QStringLiteral("mean"), meanFigure(statistics)) +
         figureLine(QStringLiteral("standard deviation"),
                    spreadFigure(statistics.standardDeviationHertz())) +
         figureLine(QStringLiteral("minimum"),
                    readingFigure(statistics.minimumHertz(), statistics)) +
         figureLine(QStringLiteral("maximum"),
                    readingFigure(statistics.maximumHertz(), statistics)) +
         figureLine(QStringLiteral("Allan deviation"), allanFigure(statistics)) +
         figureLine(QStringLiteral("reference correction"), referenceFigure(statistics)) +
         (statistics.takenAgain() > 0
              ? figureLine(QStringLiteral("taken again"), QString::number(statistics.takenAgain()))
              : QString());
}

QString statisticsJson(const FrequencyStatistics& statistics) {
  QStringList members;
  for (const Figure& figure : runFiguresOf(statistics)) {
    members.append(QStringLiteral("\"%1\":%2")
                       .arg(QLatin1String(figure.key), valueText(figure, QStringLiteral("null"))));
  }
  // statisticsAs counts on these exact last two characters, the brace and the newline, to find
  // where the Allan table goes.
  return QLatin1Char('{') + members.join(QLatin1Char(',')) + QStringLiteral("}\n");
}

QString statisticsCsv(const FrequencyStatistics& statistics) {
  QString text = QStringLiteral("key,value\n");
  for (const Figure& figure : runFiguresOf(statistics)) {
    // No quoting is needed: the numbers have a point for decimals and no grouping, whatever the
    // locale, so the only comma is the separator.
    text += QLatin1String(figure.key) + QLatin1Char(',') + valueText(figure, QString()) +
            QLatin1Char('\n');
  }
  return text;
}

QString statisticsAs(ReadingFormat format, const FrequencyStatistics& statistics, bool allanTable) {
  switch (format) {
    case ReadingFormat::Text:
      // Text and CSV are made of whole lines, so their tables are simply appended; the CSV rows
      // come under the header already written.
      return statisticsText(statistics) + (allanTable ? allanTableText(statistics) : QString());
    case ReadingFormat::Csv:
      return statisticsCsv(statistics) + (allanTable ? allanTableCsv(statistics) : QString());
    case ReadingFormat::Json: {
      QString json = statisticsJson(statistics);
      if (allanTable) {
        // Inside the object, before its closing brace and newline.
        json.insert(json.size() - 2, allanTableJson(statistics));
      }
      return json;
    }
  }
  // Reached only by a value outside the enum. With no default case, a compiler can warn when a new
  // format is not handled here.
  return {};
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LotReport.h"

#include <QDateTime>
#include <QTimeZone>

#include "LotSummary.h"
#include "LotSummaryOutput.h"
#include "MeasurementText.h"
#include "PagedPdf.h"
#include "RecordTime.h"

namespace {

// A share is a fraction, so 0.985 prints as "98.5 %". None gives a dash written as an HTML entity,
// so the result belongs in markup and must not be escaped again.
QString percent(const std::optional<double>& share) {
  return share ? QString::number(*share * 100, 'f', 1) + QStringLiteral(" %")
               : QStringLiteral("&mdash;");
}

// A statistic to the decimals its unit deserves.
QString statistic(double value, const QString& unit) {
  // Fixed decimals line up the digits of a column's figures: 12.34567 Hz prints as 12.346.
  if (unit == QLatin1String("Hz")) {
    return QString::number(value, 'f', 3);
  }
  // Slopes are small numbers, so they keep five decimals: 0.0123456 prints as 0.01235.
  if (unit == QLatin1String("Hz/mV")) {
    return QString::number(value, 'f', 5);
  }
  // Any other unit gets four significant digits, not four decimals: 3.14159 prints as 3.142. From
  // 10,000 up this form turns to an exponent, so 12345.6 prints as 1.235e+04.
  return QString::number(value, 'g', 4);
}

QString optionalStatistic(const std::optional<double>& value, const QString& unit) {
  return value ? statistic(*value, unit) : QStringLiteral("&mdash;");
}

// With no end to the span the sentence closes with "on", as in "Runs started from ... on";
// otherwise the end is given as "until before", because it is exclusive. The zone is the system's
// at the time the report is made.
QString span(const LotReportInput& input) {
  const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
  return QStringLiteral("Runs started from %1 %2 (local time, %3)")
      .arg(localTimeReadable(input.sinceMs),
           input.untilMs ? QStringLiteral("until before ") + localTimeReadable(*input.untilMs)
                         : QStringLiteral("on"),
           zone);
}

// Label and value go in as markup, unescaped, so that a value may carry its own tags. A caller
// passes stored text through htmlText() first.
QString row(const QString& label, const QString& value) {
  return QStringLiteral("<tr><td width=\"45%\">%1</td><td>%2</td></tr>").arg(label, value);
}

// Gives the share with the counts behind it, as "97.0 % (97 of 100)". The percent sign that
// percent() adds is followed by a tag and not a digit, so the later arg() calls don't take it for
// a place to fill.
QString yieldRow(const QString& label, const std::optional<double>& share, int64_t units,
                 int64_t of) {
  return row(label, QStringLiteral("<b>%1</b> (%2 of %3)").arg(percent(share)).arg(units).arg(of));
}

// Follows a count in the same cell, so an empty list adds nothing and the cell reads just "0",
// while two serials read "2: A1, A2". The joined text is escaped here, ready for row().
QString serialsText(const QStringList& serials) {
  return serials.isEmpty() ? QString() : QStringLiteral(": ") + htmlText(serials.join(", "));
}

// Both yields are printed over the same lot.units, so they can be compared directly. Units without
// a verdict have their own row, and the runs without one are counted by how they ended.
QString summaryTable(const LotSummary& lot) {
  QString html = QStringLiteral("<h3>Yield</h3><table cellpadding=\"3\" cellspacing=\"0\">");
  html += row(QStringLiteral("Units tested (first run in the span)"), QString::number(lot.units));
  html += yieldRow(QStringLiteral("First-pass yield (first verdict PASS)"), lot.firstPassYield(),
                   lot.firstPassUnits, lot.units);
  html += yieldRow(QStringLiteral("Final yield (last verdict PASS)"), lot.finalYield(),
                   lot.finalPassUnits, lot.units);
  // The count is the size of the very list printed after it, so the two cannot disagree.
  html += row(QStringLiteral("Units without a verdict"),
              QString::number(lot.noVerdictSerials.size()) + serialsText(lot.noVerdictSerials));
  html += row(QStringLiteral("Attempts (runs with a verdict)"), QString::number(lot.attempts));
  html += row(QStringLiteral("ERROR runs (no verdict)"), QString::number(lot.errorRuns));
  html += row(QStringLiteral("ABORTED runs (no verdict)"), QString::number(lot.abortedRuns));
  html += row(QStringLiteral("Incomplete runs (no verdict)"), QString::number(lot.incompleteRuns));
  html +=
      row(QStringLiteral("Retests of units tested before"), QString::number(lot.retests.size()));
  html += row(QStringLiteral("Mean cycle time"),
              QStringLiteral("<b>%1</b> (%2)").arg(cycleTimeText(lot), cyclesText(lot)));
  return html + QStringLiteral("</table>");
}

// These counts are the whole selection's, not one revision's, so lotHtml() prints them once, ahead
// of the revisions.
QString leftOutTable(const LotSelection& selection) {
  QString html = QStringLiteral("<table cellpadding=\"3\" cellspacing=\"0\">");
  html += row(QStringLiteral("Left out: engineering runs"),
              QString::number(selection.leftOutEngineering));
  html +=
      row(QStringLiteral("Left out: simulated runs"), QString::number(selection.leftOutSimulated));
  return html + QStringLiteral("</table>");
}

// Units first tested before the span: their runs in it, apart from its yields.
QString retestTable(const LotSummary& lot) {
  // Without retests the heading goes too, not only the rows.
  if (lot.retests.empty()) {
    return {};
  }
  QString html = QStringLiteral(
      "<h3>Retests of units tested before</h3><table border=\"1\" cellpadding=\"3\" "
      "cellspacing=\"0\"><tr><th align=\"left\">Serial</th><th align=\"left\">Last "
      "verdict</th></tr>");
  for (const Retest& retest : lot.retests) {
    html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                .arg(htmlText(retest.serial), verdictName(retest.verdict));
  }
  return html + QStringLiteral("</table>");
}

// Shares are of the failures listed here, not of all attempts. With counts of 6, 3 and 1 the total
// is 10, the shares are 60.0, 30.0 and 10.0 %, and the cumulative column reads 60.0, 90.0 and
// 100.0 %. Rows keep the order of lot.firstFailures; nothing is sorted here.
QString paretoTable(const LotSummary& lot) {
  QString html = QStringLiteral("<h3>First failing measurements</h3>");
  // Returning here also keeps the divisions below from a total of nothing.
  if (lot.firstFailures.empty()) {
    return html + QStringLiteral("<p>No attempt failed.</p>");
  }
  int64_t total = 0;
  for (const FailureCount& entry : lot.firstFailures) {
    total += entry.runs;
  }
  html += QStringLiteral(
      "<table width=\"100%\" border=\"1\" cellpadding=\"3\" cellspacing=\"0\"><tr>"
      "<th align=\"left\">Measurement</th><th align=\"right\">Failed attempts</th>"
      "<th align=\"right\">Share</th><th align=\"right\">Cumulative</th></tr>");
  int64_t cumulative = 0;
  for (const FailureCount& entry : lot.firstFailures) {
    // Added before the row is written, so each row's cumulative share includes its own and the
    // last one comes to 100.0 %.
    cumulative += entry.runs;
    html += QStringLiteral(
                "<tr><td>%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td>"
                "<td align=\"right\">%4</td></tr>")
                .arg(htmlText(entry.measurement), QString::number(entry.runs),
                     percent(static_cast<double>(entry.runs) / static_cast<double>(total)),
                     percent(static_cast<double>(cumulative) / static_cast<double>(total)));
  }
  return html + QStringLiteral("</table>");
}

// The count is tested first, so a Cpk worked out from too few units is never shown. A dash means
// something else: enough units, but no Cpk to give.
QString cpkText(const MeasurementSpread& m) {
  if (m.count < kCpkMinimumUnits) {
    return QStringLiteral("too few units");
  }
  return m.cpk ? QString::number(*m.cpk, 'f', 2) : QStringLiteral("&mdash;");
}

// The text above the table states kCpkMinimumUnits, the same constant that cpkText() tests, so the
// explanation follows if the constant changes.
QString spreadTable(const LotSummary& lot) {
  QString html =
      QStringLiteral(
          "<h3>Measurements</h3><p>Each unit's first PASS or FAIL run; n units with a value, and "
          "those that failed without one. Cpk from %1 units on.</p><table width=\"100%\" "
          "border=\"1\" cellpadding=\"3\" cellspacing=\"0\"><tr><th align=\"left\">Measurement</th>"
          "<th align=\"left\">Unit</th><th align=\"right\">n</th><th align=\"right\">No value</th>"
          "<th align=\"right\">Mean</th><th align=\"right\">Std dev</th><th "
          "align=\"right\">Min</th>"
          "<th align=\"right\">Max</th><th align=\"right\">Low</th><th align=\"right\">High</th>"
          "<th align=\"right\">Cpk</th></tr>")
          .arg(kCpkMinimumUnits);
  for (const MeasurementSpread& m : lot.spreads) {
    // Mean, minimum and maximum are plain numbers that cannot say they are missing. Without this
    // test a measurement that no unit has a value for would show figures nobody measured.
    const bool values = m.count > 0;
    html += QStringLiteral(
                "<tr><td>%1</td><td>%2</td><td align=\"right\">%3</td><td align=\"right\">%4</td>"
                "<td align=\"right\">%5</td><td align=\"right\">%6</td><td align=\"right\">%7</td>"
                "<td align=\"right\">%8</td><td align=\"right\">%9</td>")
                .arg(htmlText(m.name), htmlText(m.unit), QString::number(m.count),
                     QString::number(m.withoutValue),
                     values ? statistic(m.mean, m.unit) : QStringLiteral("&mdash;"),
                     optionalStatistic(m.standardDeviation, m.unit),
                     values ? statistic(m.minimum, m.unit) : QStringLiteral("&mdash;"),
                     values ? statistic(m.maximum, m.unit) : QStringLiteral("&mdash;"),
                     m.low ? limitText(*m.low) : QStringLiteral("&mdash;"));
    // The row's last two cells are a second piece, since the first already fills the places %1 to
    // %9. A new column needs its header in the text above and its cell in the same position here.
    html += QStringLiteral("<td align=\"right\">%1</td><td align=\"right\">%2</td></tr>")
                .arg(m.high ? limitText(*m.high) : QStringLiteral("&mdash;"), cpkText(m));
  }
  return html + QStringLiteral("</table>");
}

// One revision's figures, under its name, version and SHA-256.
QString revisionHtml(const RevisionSummary& revision) {
  const LotSummary& lot = revision.lot;
  // The four tables read the same LotSummary, so their figures belong to one revision and to no
  // other.
  return QStringLiteral("<h2>Plan %1, version %2</h2><p>SHA-256 %3</p>")
             .arg(htmlText(revision.plan.name), htmlText(revision.plan.version),
                  htmlText(revision.plan.sha256)) +
         summaryTable(lot) + retestTable(lot) + paretoTable(lot) + spreadTable(lot);
}

// Builds the whole body as one HTML text: what was asked for, which kinds of run are in, how many
// were left out, then a section for each revision.
QString lotHtml(const LotReportInput& input, const LotSelection& selection,
                const std::vector<RevisionSummary>& revisions) {
  QString html = QStringLiteral("<h1>Lot report</h1><p>%1<br>").arg(span(input));
  html += QStringLiteral("Plan: %1<br>Station: %2<br>")
              .arg(input.planName.isEmpty() ? QStringLiteral("any") : htmlText(input.planName),
                   input.station.isEmpty() ? QStringLiteral("any") : htmlText(input.station));
  // Plan and station are stated even when not narrowed, as "any"; a work order gets a line only
  // when one was asked for.
  if (!input.workOrder.isEmpty()) {
    html += QStringLiteral("Work order: %1<br>").arg(htmlText(input.workOrder));
  }
  html += QStringLiteral("Issued %1</p>").arg(localTimeReadable(input.issuedMs));
  // Goes by what was asked for, not by what was found: with both flags set the sentence names both
  // kinds even if the lot holds no such run. writeLotReport() chooses its marks by the same flags.
  QStringList included;
  if (input.includeEngineering) {
    included << QStringLiteral("ENGINEERING runs (plans not approved)");
  }
  if (input.includeSimulated) {
    included << QStringLiteral("SIMULATED runs");
  }
  if (!included.isEmpty()) {
    html += QStringLiteral("<p><b>This report includes %1.</b></p>")
                .arg(included.join(QStringLiteral(" and ")));
  }
  html += leftOutTable(selection);
  if (revisions.empty()) {
    html += QStringLiteral("<p>No run in the span.</p>");
  }
  for (const RevisionSummary& revision : revisions) {
    html += revisionHtml(revision);
  }
  return html;
}

}  // namespace

// Each run lands in one place only, so the two left-out counts and the counted runs add up to
// input.runs. A run that is both engineering and simulated needs both flags to count: with only
// includeEngineering set, it passes the first test and is left out as simulated.
LotSelection selectLotRuns(const LotReportInput& input) {
  LotSelection selection;
  for (const TestRecord& run : input.runs) {
    if (isEngineeringRun(run) && !input.includeEngineering) {
      ++selection.leftOutEngineering;
    } else if (run.simulated && !input.includeSimulated) {
      ++selection.leftOutSimulated;
    } else {
      // A pointer into input.runs, not a copy: adding to that vector or destroying it leaves the
      // selection dangling.
      selection.counted.push_back(&run);
    }
  }
  return selection;
}

// Retests are told from first tests by input.testedBefore, so that set must be filled before this
// is called, or retested units pass as new ones.
std::vector<RevisionSummary> summarizeLotReport(const LotReportInput& input,
                                                const LotSelection& selection) {
  return summarizeByRevision(selection.counted, input.testedBefore);
}

// Selects and summarizes once, then hands the finished figures to the page writer. The document is
// built from the same two functions that other views of the lot use, so their numbers match.
bool writeLotReport(const LotReportInput& input, QIODevice& output, QString* error) {
  const LotSelection selection = selectLotRuns(input);
  const std::vector<RevisionSummary> revisions = summarizeLotReport(input, selection);
  const QString title = QStringLiteral("Lot report from %1").arg(localTimeReadable(input.sinceMs));
  // Marks follow the flags, so a report that may hold such runs is marked even when none turned
  // up.
  QStringList marks;
  if (input.includeEngineering) {
    marks << QStringLiteral("ENGINEERING RUNS");
  }
  if (input.includeSimulated) {
    marks << QStringLiteral("SIMULATED");
  }
  return writePagedPdf(
      output, {title, title, marks},
      [&](QTextDocument&, double) { return lotHtml(input, selection, revisions); }, error);
}

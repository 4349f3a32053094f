#include "Certificate.h"

#include <QTextDocument>
#include <QTimeZone>

#include "MeasurementText.h"
#include "MessageText.h"
#include "PagedPdf.h"
#include "RecordTime.h"
#include "SweepChart.h"

namespace {

QString limit(const std::optional<double>& value) {
  return value ? limitText(*value) : QStringLiteral("&mdash;");
}

QString runOutcome(const std::optional<Outcome>& outcome) {
  return outcome ? outcomeName(*outcome) : QStringLiteral("INCOMPLETE");
}

// What is written across every page, if anything.
QStringList watermarks(const TestRecord& record) {
  QStringList marks;
  if (isEngineeringRun(record)) {
    marks << QStringLiteral("ENGINEERING RUN");
  }
  if (record.simulated) {
    marks << QStringLiteral("SIMULATED");
  }
  return marks;
}

QString row(const QString& label, const QString& value) {
  return QStringLiteral("<tr><td width=\"28%\"><b>%1</b></td><td>%2</td></tr>").arg(label, value);
}

QString zoneText(int64_t epochMs) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(epochMs);
  return QStringLiteral("%1 (%2)").arg(localTimeReadable(epochMs),
                                       QString::fromUtf8(QTimeZone::systemTimeZoneId()) +
                                           QLatin1Char(' ') + local.timeZoneAbbreviation());
}

QString identityTable(const CertificateInput& input) {
  const TestRecord& r = input.record;
  QString html = QStringLiteral("<table width=\"100%\" cellpadding=\"3\" cellspacing=\"0\">");
  html += row(QStringLiteral("Report number"), reportNumber(r.runId));
  html += row(QStringLiteral("Serial number"), QStringLiteral("<b>%1</b>").arg(htmlText(r.serial)));
  html += row(QStringLiteral("Part number"), htmlText(r.plan.partNumber));
  html += row(QStringLiteral("Test plan"),
              htmlText(r.plan.name) + QStringLiteral(", version ") + htmlText(r.plan.version));
  html += row(QStringLiteral("Plan SHA-256"),
              QStringLiteral("<span style=\"font-family: 'Liberation Mono'; font-size: 8pt\">") +
                  htmlText(r.plan.sha256) + QStringLiteral("</span>"));
  html += row(QStringLiteral("Plan approved"),
              r.plan.approved ? QStringLiteral("yes")
                              : QStringLiteral("<b>NO &mdash; ENGINEERING RUN &mdash; plan not "
                                               "approved</b>"));
  html += row(QStringLiteral("Station"), htmlText(r.station));
  html += row(QStringLiteral("Operator"),
              QStringLiteral("%1 (login %2)").arg(htmlText(r.operatorName), htmlText(r.login)));
  html += row(QStringLiteral("Module"),
              r.simulated ? QStringLiteral("<b>SIMULATED</b> ") + htmlText(r.simulatedUnit)
                          : QStringLiteral("DULO-517 on the parallel port"));
  html += row(QStringLiteral("Test date"), zoneText(r.startedMs));
  html += row(QStringLiteral("Issue date"), zoneText(input.issuedMs));
  html += row(QStringLiteral("Program"), QStringLiteral("dulo517 ") + htmlText(r.programVersion));
  html += row(QStringLiteral("Run id"), htmlText(r.runId));
  return html + QStringLiteral("</table>");
}

QString verdictBlock(const TestRecord& r) {
  QString html = QStringLiteral(
                     "<p align=\"center\" style=\"font-size: 30pt; font-weight: bold; "
                     "margin-top: 10px; margin-bottom: 4px\">Verdict: %1</p>")
                     .arg(runOutcome(r.outcome));
  if (!r.reason.isEmpty()) {
    html += QStringLiteral("<p align=\"center\">%1</p>").arg(htmlText(r.reason));
  }
  if (!r.outcome) {
    html += QStringLiteral(
        "<p align=\"center\">The run never finished: the results below are those it saved.</p>");
  }
  return html;
}

QString limitCells(const MeasurementRecord& m) {
  if (!m.expected.empty()) {
    return QStringLiteral("<td colspan=\"2\">%1</td>").arg(limitsText(m.low, m.high, m.expected));
  }
  return QStringLiteral("<td align=\"right\">%1</td><td align=\"right\">%2</td>")
      .arg(limit(m.low), limit(m.high));
}

// A failure is bold, its verdict white on black and marked with asterisks,
// so that it stands out on a black and white print.
QString resultsTable(const TestRecord& r) {
  QString html = QStringLiteral(
      "<h3>Results</h3><table width=\"100%\" border=\"1\" cellpadding=\"4\" cellspacing=\"0\" "
      "style=\"border-collapse: collapse\"><thead><tr><th align=\"left\">Measurement</th>"
      "<th align=\"right\">Value</th><th align=\"left\">Unit</th><th align=\"right\">Low</th>"
      "<th align=\"right\">High</th><th>Verdict</th></tr></thead>");
  for (const MeasurementRecord& m : r.measurements) {
    const bool failed = m.outcome == Outcome::Fail;
    const QString weight = failed ? QStringLiteral(" style=\"font-weight: bold\"") : QString();
    const QString verdict =
        failed
            ? QStringLiteral(
                  "<td align=\"center\" bgcolor=\"#000000\" style=\"color: #ffffff; "
                  "font-weight: bold\">*** FAIL ***</td>")
            : QStringLiteral("<td align=\"center\">%1</td>").arg(measurementOutcomeName(m.outcome));
    html += QStringLiteral("<tr%1><td>%2</td><td align=\"right\">%3</td><td>%4</td>%5%6</tr>")
                .arg(weight, htmlText(m.name), measurementValueText(m), htmlText(m.unit),
                     limitCells(m), verdict);
  }
  if (r.measurements.empty()) {
    html += QStringLiteral("<tr><td colspan=\"6\">No measurement was taken.</td></tr>");
  }
  return html + QStringLiteral("</table>");
}

std::optional<double> maxResidualLimit(const TestRecord& r, const SweepRecord& sweep) {
  for (const MeasurementRecord& m : r.measurements) {
    if (m.name == sweep.name + QStringLiteral(".max_residual")) {
      return m.high;
    }
  }
  return std::nullopt;
}

QString sweepCharts(const TestRecord& r, QTextDocument& document, double width) {
  QString html;
  for (size_t index = 0; index < r.sweeps.size(); ++index) {
    const SweepRecord& sweep = r.sweeps[index];
    html += QStringLiteral("<p>%1</p>")
                .arg(htmlImage(document, QStringLiteral("sweep%1.png").arg(index),
                               drawSweepChart(sweep, maxResidualLimit(r, sweep), QSize(2000, 1400)),
                               width));
  }
  return html;
}

QString earlierRunsTable(const CertificateInput& input) {
  QString html = QStringLiteral("<h3>Earlier runs of this serial number</h3>");
  if (input.earlierRuns.empty()) {
    return html + QStringLiteral("<p>None.</p>");
  }
  html += QStringLiteral(
      "<table width=\"100%\" border=\"1\" cellpadding=\"3\" cellspacing=\"0\"><tr>"
      "<th align=\"left\">Test date</th><th align=\"left\">Verdict</th>"
      "<th align=\"left\">Plan</th><th align=\"left\">Report number</th></tr>");
  for (const EarlierRun& run : input.earlierRuns) {
    html += QStringLiteral(
                "<tr><td>%1</td><td>%2</td><td>%3</td><td style=\"white-space: nowrap; "
                "font-size: 8pt\">%4</td></tr>")
                .arg(localTimeReadable(run.startedMs), runOutcome(run.outcome),
                     htmlText(run.planName + QStringLiteral(", version ") + run.planVersion),
                     reportNumber(run.runId));
  }
  return html + QStringLiteral("</table>");
}

QString signatureBlock() {
  return QStringLiteral(
      "<p style=\"margin-top: 16px\">These results relate only to the item tested.</p>"
      "<table width=\"100%\" cellpadding=\"6\" cellspacing=\"0\" border=\"1\" "
      "style=\"margin-top: 12px\"><tr><td width=\"40%\"><b>Approved by</b><br><br><br></td>"
      "<td width=\"35%\"><b>Signature</b><br><br><br></td><td><b>Date</b><br><br><br></td>"
      "</tr></table>");
}

QString certificateHtml(const CertificateInput& input, QTextDocument& document, double width) {
  const TestRecord& r = input.record;
  QString html = QStringLiteral("<h1>Test certificate</h1>");
  const QString engineering = r.plan.approved
                                  ? QStringLiteral("ENGINEERING RUN &mdash; asked for as one")
                                  : QStringLiteral("ENGINEERING RUN &mdash; plan not approved");
  for (const QString& mark : watermarks(r)) {
    html += QStringLiteral(
                "<table width=\"100%\" border=\"2\" cellpadding=\"6\" cellspacing=\"0\"><tr><td "
                "align=\"center\" style=\"font-size: 14pt; font-weight: bold\">%1</td></tr>"
                "</table><p></p>")
                .arg(mark == QLatin1String("SIMULATED")
                         ? QStringLiteral("SIMULATED &mdash; a simulated module, not a unit")
                         : engineering);
  }
  html += identityTable(input);
  html += verdictBlock(r);
  html += resultsTable(r);
  html += sweepCharts(r, document, width);
  html += earlierRunsTable(input);
  html += signatureBlock();
  return html;
}

}  // namespace

QString reportNumber(const QString& runId) {
  const QString digits = QString(runId).remove(QLatin1Char('-')).toUpper();
  QStringList groups;
  for (qsizetype at = 0; at < digits.size(); at += 4) {
    groups << digits.mid(at, 4);
  }
  return QStringLiteral("DULO517-") + groups.join(QLatin1Char('-'));
}

bool writeCertificate(const CertificateInput& input, QIODevice& output, QString* error) {
  const PagedPdf pdf{
      QStringLiteral("Test certificate %1, serial %2")
          .arg(reportNumber(input.record.runId), escapedForMessage(input.record.serial)),
      QStringLiteral("Test certificate %1").arg(reportNumber(input.record.runId)),
      watermarks(input.record)};
  return writePagedPdf(
      output, pdf,
      [&](QTextDocument& document, double width) {
        return certificateHtml(input, document, width);
      },
      error);
}

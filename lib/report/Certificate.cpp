// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Certificate.h"

#include <QTextDocument>
#include <QTimeZone>
#include <algorithm>
#include <functional>

#include "MeasurementText.h"
#include "MessageText.h"
#include "PagedPdf.h"
#include "RecordTime.h"
#include "SweepChart.h"

namespace {

// Already HTML: it goes into a cell as it is, since escaping it would print the entity's letters.
const QString kDash = QStringLiteral("&mdash;");

QString limit(const std::optional<double>& value) { return value ? limitText(*value) : kDash; }

// A run without an outcome never finished, unlike a measurement without one, which
// measurementOutcomeName calls RECORDED.
QString runOutcome(const std::optional<Outcome>& outcome) {
  return outcome ? outcomeName(*outcome) : QStringLiteral("INCOMPLETE");
}

// The title hangs on hasVerdict, as do the verdict block, the verdict column and the signature
// block, so that a page called a certificate also has the other three.
QString documentTitle(const TestRecord& record) {
  return hasVerdict(record) ? QStringLiteral("Test certificate") : QStringLiteral("Test record");
}

// "Issue 1", or "Issue 2 — replaces issue 1": on every page, so that a
// page of an older issue is known for one.
QString issueText(int number) {
  // The dash is the character itself and not an HTML entity, because writeCertificate uses this
  // text outside the HTML too; identityTable escapes it for its cell. Issue 3 names issue 2 as the
  // one it replaces, and issue 1 names none.
  return number > 1
             ? QStringLiteral("Issue %1 \u2014 replaces issue %2").arg(number).arg(number - 1)
             : QStringLiteral("Issue %1").arg(number);
}

// What is written across every page, if anything.
QStringList watermarks(const TestRecord& record) {
  // Both marks may apply at once. certificateHtml tells them apart by their text, so a change of
  // wording here has to be made there too.
  QStringList marks;
  if (isEngineeringRun(record)) {
    marks << QStringLiteral("ENGINEERING RUN");
  }
  if (record.simulated) {
    marks << QStringLiteral("SIMULATED");
  }
  return marks;
}

// Label and value go in as HTML, so the caller escapes whatever was typed or stored. One arg call
// fills both places, which leaves a "%1" inside a value as it stands; two chained calls could
// replace it.
QString row(const QString& label, const QString& value) {
  return QStringLiteral("<tr><td width=\"28%\"><b>%1</b></td><td>%2</td></tr>").arg(label, value);
}

QString table(const QString& rows) {
  return QStringLiteral("<table width=\"100%\" cellpadding=\"3\" cellspacing=\"0\">") + rows +
         QStringLiteral("</table>");
}

// The abbreviation belongs to the instant shown, not to the day of printing: a run made in summer
// keeps its summer time on a certificate issued in winter.
QString zoneText(int64_t epochMs) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(epochMs);
  return QStringLiteral("%1 (%2)").arg(localTimeReadable(epochMs),
                                       QString::fromUtf8(QTimeZone::systemTimeZoneId()) +
                                           QLatin1Char(' ') + local.timeZoneAbbreviation());
}

// A setting the site has not made is said where it would stand, with where
// to make it.
QString siteValue(const QString& value, const QString& what, const char* key) {
  // Only the value comes from outside the code and needs htmlText; the words in what and key are
  // literals at the calls.
  if (!value.isEmpty()) {
    return htmlText(value);
  }
  return QStringLiteral("<i>%1 not stated: set %2 in %3</i>")
      .arg(what, QLatin1String(key), kSiteSettingsFile.toHtmlEscaped());
}

QString issuerBlock(const SiteSettings& site) {
  QString html =
      QStringLiteral("<p style=\"font-size: 13pt; font-weight: bold; margin-bottom: 0px\">%1</p>")
          .arg(siteValue(site.issuerName, QStringLiteral("issuer"), "issuer_name"));
  // A missing issuer name is asked for in its place, but a missing address is just left out.
  if (!site.issuerAddress.isEmpty()) {
    html += QStringLiteral("<p style=\"margin-top: 2px\">%1</p>").arg(htmlText(site.issuerAddress));
  }
  return html;
}

QString nameWithLogin(const QString& name, const QString& login) {
  // Without a name the login still tells who it was. This serves the issuer, the plan's approver
  // and the operator alike.
  if (name.isEmpty()) {
    return QStringLiteral("login %1").arg(htmlText(login));
  }
  return QStringLiteral("%1 (login %2)").arg(htmlText(name), htmlText(login));
}

// Who approved the plan and when, as the store holds it; a revocation since
// is told too, since the run was held to the plan all the same.
QString approvalText(const CertificateInput& input) {
  // The record's own flag is asked before the approval passed in: a run recorded with an
  // unapproved plan says NO even when input carries an approval.
  if (!input.record.plan.approved) {
    return QStringLiteral("<b>NO &mdash; ENGINEERING RUN &mdash; plan not approved</b>");
  }
  // The record says approved, but there is no approval to name, so the answer stays yes and says
  // what is not known.
  if (!input.approval) {
    return QStringLiteral("yes (who approved it is not in this store)");
  }
  const PlanApproval& approval = *input.approval;
  QString text =
      QStringLiteral("yes, by %1 on %2")
          .arg(nameWithLogin(approval.by, approval.login), localTimeReadable(approval.approvedMs));
  if (approval.revoked) {
    text += QStringLiteral("; the approval was revoked on %1 by %2: %3")
                .arg(localTimeReadable(approval.revoked->revokedMs), htmlText(approval.revoked->by),
                     htmlText(approval.revoked->reason));
  }
  return text;
}

QString identityTable(const CertificateInput& input) {
  const TestRecord& r = input.record;
  // The number is made from the run id alone, so it is the same on each issue of one run; the
  // issue row below tells the issues apart.
  QString rows = row(QStringLiteral("Report number"), reportNumber(r.runId));
  rows += row(QStringLiteral("Issue"), issueText(input.issueNumber).toHtmlEscaped());
  rows += row(QStringLiteral("Issued"), zoneText(input.issuedMs) + QStringLiteral(", by ") +
                                            nameWithLogin(input.issuedBy, input.issuedLogin));
  rows += row(QStringLiteral("Serial number"), QStringLiteral("<b>%1</b>").arg(htmlText(r.serial)));
  rows += row(QStringLiteral("Part number"), htmlText(r.plan.partNumber));
  rows += row(QStringLiteral("Test plan"),
              htmlText(r.plan.name) + QStringLiteral(", version ") + htmlText(r.plan.version));
  rows += row(QStringLiteral("Plan SHA-256"),
              QStringLiteral("<span style=\"font-family: 'Liberation Mono'; font-size: 8pt\">") +
                  htmlText(r.plan.sha256) + QStringLiteral("</span>"));
  rows += row(QStringLiteral("Plan approved"), approvalText(input));
  rows += row(QStringLiteral("Test location"),
              siteValue(input.site.testLocation, QStringLiteral("location"), "test_location"));
  rows += row(QStringLiteral("Operator"), nameWithLogin(r.operatorName, r.login));
  if (!r.workOrder.isEmpty()) {
    rows += row(QStringLiteral("Work order"), htmlText(r.workOrder));
  }
  rows += row(QStringLiteral("Test started"), zoneText(r.startedMs));
  // endedMs stays 0 until the run ends. Printed as a time, that 0 would read as a date in 1970.
  rows += row(QStringLiteral("Test ended"), r.endedMs > 0 ? zoneText(r.endedMs)
                                                          : QStringLiteral("never: the run did not "
                                                                           "finish"));
  rows += row(QStringLiteral("Run id"), htmlText(r.runId));
  return table(rows);
}

QString equipmentTable(const TestRecord& r) {
  QString rows = row(QStringLiteral("Station"), htmlText(r.station));
  rows += row(QStringLiteral("Program"), QStringLiteral("dulo517 ") + htmlText(r.programVersion));
  rows += row(QStringLiteral("Module"),
              r.simulated ? QStringLiteral("<b>SIMULATED</b> ") + htmlText(r.simulatedUnit)
                          : QStringLiteral("DULO-517 on the parallel port"));
  // 0 is the field's default and stands for an accuracy nobody recorded, so it must not be printed
  // as a perfect oscillator of 0 ppm.
  rows += row(
      QStringLiteral("Reference oscillator"),
      r.referenceAccuracyPpm > 0
          ? QStringLiteral("stated accuracy &plusmn;%1 ppm").arg(limitText(r.referenceAccuracyPpm))
          : QStringLiteral("stated accuracy not recorded"));
  return QStringLiteral("<h3>Equipment</h3>") + table(rows);
}

// How each value was judged against its limits, as the plan said.
QString decisionRuleStatement(const QString& rule) {
  // The two names compared here are the ones decisionRuleText knows. A rule added to the plans
  // needs its sentence in both places; until then it is quoted by name, without a claim of how
  // values were judged.
  if (rule == QLatin1String("simple")) {
    return QStringLiteral(
        "Decision rule: simple acceptance (ILAC-G8). Each value is compared with its limits as "
        "measured: within them it passes, outside them it fails. Its uncertainty U is stated "
        "beside it and not taken into account (shared risk).");
  }
  // By this rule 2049.8 with U = 0.5 fails a high limit of 2050, as 2049.8 + 0.5 lies past it; the
  // simple rule passes the same value.
  if (rule == QLatin1String("guarded")) {
    return QStringLiteral(
        "Decision rule: guarded acceptance (ILAC-G8), guard band U. A value passes only where it "
        "lies at least its uncertainty U inside its limits; any other value fails.");
  }
  if (rule.isEmpty()) {
    return QStringLiteral(
        "Decision rule: not recorded (the run was stored by a program that did not keep it).");
  }
  return QStringLiteral("Decision rule: \"%1\", as recorded.").arg(htmlText(rule));
}

// Called only when hasVerdict holds, so the large print here is PASS or FAIL. A reason may still
// follow, for a FAIL that ended the run before its last step.
QString verdictBlock(const TestRecord& r) {
  QString html = QStringLiteral(
                     "<p align=\"center\" style=\"font-size: 30pt; font-weight: bold; "
                     "margin-top: 10px; margin-bottom: 4px\">Verdict: %1</p>")
                     .arg(runOutcome(r.outcome));
  if (!r.reason.isEmpty()) {
    html += QStringLiteral("<p align=\"center\">%1</p>").arg(htmlText(r.reason));
  }
  return html + QStringLiteral("<p>%1</p>").arg(decisionRuleStatement(r.plan.decisionRule));
}

// A run without a verdict states no conformity: only why it has none.
QString noVerdictBlock(const TestRecord& r) {
  // Three cases meet here: ERROR or ABORTED with its reason, the same without one, and no outcome
  // at all. The reason is escaped at this point because why goes into the HTML below unchanged.
  const QString why =
      r.outcome ? QStringLiteral("%1, %2").arg(
                      outcomeName(*r.outcome),
                      r.reason.isEmpty() ? QStringLiteral("no reason given") : htmlText(r.reason))
                : QStringLiteral("it never finished (the program was ended, or the power cut)");
  return QStringLiteral(
             "<p align=\"center\" style=\"font-size: 18pt; font-weight: bold; margin-top: 10px; "
             "margin-bottom: 4px\">Run outcome: %1</p>"
             "<p>This run ended without a verdict: %2</p>"
             "<p>This record states no conformity: the values below are those the run saved, for "
             "information only.</p>")
      .arg(runOutcome(r.outcome), why);
}

// Whichever branch is taken fills exactly the Low and High columns, by two cells or by one that
// spans both; otherwise the cells after it would slide under the wrong heading. An open side shows
// the dash.
QString limitCells(const MeasurementRecord& m) {
  if (!m.expected.empty()) {
    return QStringLiteral("<td colspan=\"2\">%1</td>").arg(limitsText(m.low, m.high, m.expected));
  }
  return QStringLiteral("<td align=\"right\">%1</td><td align=\"right\">%2</td>")
      .arg(limit(m.low), limit(m.high));
}

// With the value's decimals, or two significant digits where those would
// round it away.
QString uncertaintyText(const MeasurementRecord& m) {
  // An overload of the function in MeasurementText.h that takes a double; the argument's type
  // decides which is called. This one returns HTML with its sign, or the dash for a measurement
  // that has no uncertainty.
  if (!m.uncertainty) {
    return kDash;
  }
  // The copy keeps the unit, so measurementValueText gives U the decimals of that unit, while the
  // caller's record stays as it was.
  MeasurementRecord asValue = m;
  asValue.value = m.uncertainty;
  QString text = measurementValueText(asValue);
  // With the 3 decimals of Hz, a U of 0.00031 becomes "0.000", which reads back as 0 and would
  // claim a perfect value; two significant digits make it "0.00031". A U that really is 0 keeps
  // its plain text.
  if (*m.uncertainty > 0 && text.toDouble() == 0) {
    text = QString::number(*m.uncertainty, 'g', 2);
  }
  return QStringLiteral("&plusmn; ") + text;
}

// A failure is bold, its verdict white on black and marked with asterisks,
// so that it stands out on a black and white print.
QString verdictCell(const MeasurementRecord& m) {
  // An empty outcome does not compare equal to Fail, so a measurement kept without judging goes on
  // to the plain cell and reads RECORDED.
  if (m.outcome == Outcome::Fail) {
    return QStringLiteral(
        "<td align=\"center\" bgcolor=\"#000000\" style=\"color: #ffffff; font-weight: bold\">"
        "*** FAIL ***</td>");
  }
  const QString name = measurementOutcomeName(m.outcome);
  return QStringLiteral("<td align=\"center\">%1</td>")
      .arg(m.marginal ? name + QStringLiteral(" <b>MARGINAL</b>") : name);
}

// Without a verdict, the table states none for a measurement either.
QString resultsTable(const TestRecord& r) {
  // Read once and used for the heading, the row style, the cells, the empty row's span and the
  // notes, which have to agree or the columns no longer line up.
  const bool verdicts = hasVerdict(r);
  QString html = QStringLiteral(
      "<h3>Results</h3><table width=\"100%\" border=\"1\" cellpadding=\"4\" cellspacing=\"0\" "
      "style=\"border-collapse: collapse\"><thead><tr><th align=\"left\">Measurement</th>"
      "<th align=\"right\">Value</th><th align=\"left\">U (k = 2)</th><th align=\"left\">Unit</th>"
      "<th align=\"right\">Low</th><th align=\"right\">High</th>");
  html +=
      verdicts ? QStringLiteral("<th>Verdict</th></tr></thead>") : QStringLiteral("</tr></thead>");
  for (const MeasurementRecord& m : r.measurements) {
    // In a run that ended in ERROR or ABORTED, a measurement that failed is printed like the
    // others, since bold type would pass for a verdict.
    const bool failed = verdicts && m.outcome == Outcome::Fail;
    // limitCells brings its own td tags and fills two columns from one placeholder; the seventh is
    // empty when there is no verdict column. All seven are filled in one call, so a percent sign
    // in a name or unit cannot take a later value.
    html += QStringLiteral(
                "<tr%1><td>%2</td><td align=\"right\">%3</td><td>%4</td><td>%5</td>%6%7"
                "</tr>")
                .arg(failed ? QStringLiteral(" style=\"font-weight: bold\"") : QString(),
                     htmlText(m.name), measurementValueText(m), uncertaintyText(m),
                     htmlText(m.unit), limitCells(m), verdicts ? verdictCell(m) : QString());
  }
  // The row spans the whole table: six columns, or seven with the verdict. A new column changes
  // both numbers.
  if (r.measurements.empty()) {
    html += QStringLiteral("<tr><td colspan=\"%1\">No measurement was taken.</td></tr>")
                .arg(verdicts ? 7 : 6);
  }
  html += QStringLiteral("</table>");
  const auto any = [&](const std::function<bool(const MeasurementRecord&)>& holds) {
    return std::any_of(r.measurements.begin(), r.measurements.end(), holds);
  };
  QStringList notes;
  // Each note is printed only when the table holds what it explains. U is shown with or without a
  // verdict, but MARGINAL comes from verdictCell, hence the extra test for it.
  if (any([](const MeasurementRecord& m) { return m.uncertainty.has_value(); })) {
    notes << QStringLiteral(
        "U: the expanded uncertainty of the value, coverage factor k = 2 (about 95 %).");
  }
  if (verdicts && any([](const MeasurementRecord& m) { return m.marginal; })) {
    notes << QStringLiteral(
        "MARGINAL: a pass whose value lies between a limit and the plan's marginal bound beside "
        "it.");
  }
  return notes.isEmpty() ? html
                         : html + QStringLiteral("<p style=\"font-size: 8pt\">%1</p>")
                                      .arg(notes.join(QLatin1Char(' ')));
}

QString sweepPointsTable(const SweepRecord& sweep) {
  QString html = QStringLiteral(
      "<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\" style=\"border-collapse: "
      "collapse; font-size: 8pt\"><thead><tr><th align=\"right\">Point</th>"
      "<th align=\"right\">DAC code</th><th align=\"right\">Output [mV]</th>"
      "<th align=\"right\">Frequency [Hz]</th></tr></thead>");
  // The index counts from 0 and the printed point from 1.
  for (size_t index = 0; index < sweep.points.size(); ++index) {
    const SweepPoint& point = sweep.points[index];
    // Each arg call fills the lowest place left: the point number takes %1, the DAC code %2, and
    // the last call %3 and %4 together. Changing the order of the calls would swap columns. A
    // point without a frequency keeps its row and says "none".
    html += QStringLiteral(
                "<tr><td align=\"right\">%1</td><td align=\"right\">%2</td>"
                "<td align=\"right\">%3</td><td align=\"right\">%4</td></tr>")
                .arg(index + 1)
                .arg(point.dacCode)
                .arg(limitText(point.millivolts),
                     point.hertz ? QString::number(*point.hertz, 'f', 3) : QStringLiteral("none"));
  }
  return html + QStringLiteral("</table>");
}

// The chart names its sweep itself, so that no heading is left at the foot
// of a page the chart does not fit on; a sweep without one gets a heading.
QString sweepSections(const TestRecord& r, QTextDocument& document, double width) {
  QString html;
  for (size_t index = 0; index < r.sweeps.size(); ++index) {
    const SweepRecord& sweep = r.sweeps[index];
    if (hasMeasuredPoint(sweep)) {
      // The image is named by the sweep's place in the record, "sweep0.png", "sweep1.png", so two
      // sweeps cannot share a name in the document, whatever they are called in the plan.
      html += QStringLiteral("<p>%1</p>")
                  .arg(htmlImage(
                      document, QStringLiteral("sweep%1.png").arg(index),
                      drawSweepChart(sweep, maxResidualLimit(r, sweep), QSize(2000, 1400)), width));
    } else {
      html += QStringLiteral(
                  "<h3>Sweep %1</h3><p><b>No chart: no point of this sweep gave a "
                  "frequency.</b></p>")
                  .arg(htmlText(sweep.name));
    }
    // The points are listed even where there is no chart, so the outputs that were set remain on
    // record when no frequency came back.
    html += sweep.points.empty() ? QStringLiteral("<p>The sweep has no points.</p>")
                                 : sweepPointsTable(sweep);
  }
  return html;
}

QString earlierRunsTable(const CertificateInput& input) {
  QString html = QStringLiteral("<h3>Earlier runs of this serial number</h3>");
  // Said outright, so that a first run is not taken for one whose history was left out.
  if (input.earlierRuns.empty()) {
    return html + QStringLiteral("<p>None.</p>");
  }
  html += QStringLiteral(
      "<table width=\"100%\" border=\"1\" cellpadding=\"3\" cellspacing=\"0\"><tr>"
      "<th align=\"left\">Test date</th><th align=\"left\">Verdict</th>"
      "<th align=\"left\">Plan</th><th align=\"left\">Report number</th></tr>");
  for (const EarlierRun& run : input.earlierRuns) {
    // The report number is worked out from the earlier run's id just as its own certificate does
    // it, so the two papers can be matched. Earlier runs that never finished are listed too, as
    // INCOMPLETE.
    html += QStringLiteral(
                "<tr><td>%1</td><td>%2</td><td>%3</td><td style=\"white-space: nowrap; "
                "font-size: 8pt\">%4</td></tr>")
                .arg(localTimeReadable(run.startedMs), runOutcome(run.outcome),
                     htmlText(run.planName + QStringLiteral(", version ") + run.planVersion),
                     reportNumber(run.runId));
  }
  return html + QStringLiteral("</table>");
}

// Blank, to be filled in by hand on the paper.
QString signatureBlock() {
  // The line breaks under each heading give the cells the height to write in.
  return QStringLiteral(
      "<table width=\"100%\" cellpadding=\"6\" cellspacing=\"0\" border=\"1\" "
      "style=\"margin-top: 12px\"><tr><td width=\"40%\"><b>Authorised by (name)</b><br><br><br>"
      "</td><td width=\"35%\"><b>Signature</b><br><br><br></td><td><b>Date</b><br><br><br></td>"
      "</tr></table>");
}

// Joins the sections in the order they are read, from the issuer down to the signature. Each
// helper returns finished HTML, so nothing is escaped again here. The document is passed along
// because sweepSections hands it to htmlImage with each chart, and width because the charts are
// sized by it.
QString certificateHtml(const CertificateInput& input, QTextDocument& document, double width) {
  const TestRecord& r = input.record;
  QString html = issuerBlock(input.site);
  html += QStringLiteral("<h1>%1</h1>").arg(documentTitle(r));
  // An unapproved plan is named first: a run that was also asked for as an engineering run gives
  // the plan as its reason. The text is used only if watermarks returns the mark for it.
  const QString engineering = r.plan.approved
                                  ? QStringLiteral("ENGINEERING RUN &mdash; asked for as one")
                                  : QStringLiteral("ENGINEERING RUN &mdash; plan not approved");
  for (const QString& mark : watermarks(r)) {
    // Any mark other than SIMULATED gets the engineering text, so a third kind of mark would need
    // a case of its own here.
    html += QStringLiteral(
                "<table width=\"100%\" border=\"2\" cellpadding=\"6\" cellspacing=\"0\"><tr><td "
                "align=\"center\" style=\"font-size: 14pt; font-weight: bold\">%1</td></tr>"
                "</table><p></p>")
                .arg(mark == QLatin1String("SIMULATED")
                         ? QStringLiteral("SIMULATED &mdash; a simulated module, not a unit")
                         : engineering);
  }
  html += identityTable(input);
  html += equipmentTable(r);
  // The two blocks exclude each other: either a verdict with its decision rule, or the statement
  // that there is no conformity to claim.
  html += hasVerdict(r) ? verdictBlock(r) : noVerdictBlock(r);
  html += resultsTable(r);
  html += sweepSections(r, document, width);
  html += earlierRunsTable(input);
  html += QStringLiteral(
      "<p style=\"margin-top: 16px\">These results relate only to the item tested.</p>");
  // A record without a verdict certifies nothing, so it has no place to sign.
  if (hasVerdict(r)) {
    html += signatureBlock();
  }
  return html;
}

}  // namespace

QString reportNumber(const QString& runId) {
  // Works on a copy, as remove changes the string in place. The UUID's own hyphens go and the
  // digits are grouped anew by four: an id that begins "0a1b2c3d-4e5f" gives
  // "DULO517-0A1B-2C3D-4E5F", and its 32 digits make eight groups.
  const QString digits = QString(runId).remove(QLatin1Char('-')).toUpper();
  QStringList groups;
  for (qsizetype at = 0; at < digits.size(); at += 4) {
    groups << digits.mid(at, 4);
  }
  return QStringLiteral("DULO517-") + groups.join(QLatin1Char('-'));
}

bool hasVerdict(const TestRecord& record) {
  // An empty outcome equals neither, so an unfinished run has no verdict, just as ERROR and
  // ABORTED have none: those tell of the bench or of a stop, not of the unit.
  return record.outcome == Outcome::Pass || record.outcome == Outcome::Fail;
}

bool writeCertificate(const CertificateInput& input, QIODevice& output, QString* error) {
  const QString title =
      QStringLiteral("%1 %2").arg(documentTitle(input.record), reportNumber(input.record.runId));
  // The marks come from the same function that certificateHtml asks, so those given for the pages
  // and the boxed notices in the text agree. The serial is passed through escapedForMessage here,
  // where the HTML sections use htmlText.
  const PagedPdf pdf{
      QStringLiteral("%1, %2, serial %3")
          .arg(title, issueText(input.issueNumber), escapedForMessage(input.record.serial)),
      QStringLiteral("%1 \u00b7 %2").arg(title, issueText(input.issueNumber)),
      watermarks(input.record)};
  // The HTML is built inside the callback because it needs the document and the width that
  // writePagedPdf supplies. The lambda holds input by reference, and the result and the error text
  // go back to the caller as they come.
  return writePagedPdf(
      output, pdf,
      [&](QTextDocument& document, double width) {
        return certificateHtml(input, document, width);
      },
      error);
}

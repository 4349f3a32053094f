// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DashboardPages.h"

#include <QJsonArray>
#include <QUrl>
#include <algorithm>

#include "LotSummaryOutput.h"
#include "MeasurementText.h"
#include "ParetoPlot.h"
#include "PlotPicture.h"
#include "RecordJson.h"
#include "RecordTime.h"
#include "SvgText.h"
#include "SweepChart.h"

namespace {

// Builds the dashboard's HTML pages, the JSON of the line and of a unit, and the fixed style
// sheet, icon and script, from views that were read beforehand. Helpers in the unnamed namespace
// return plain text or finished HTML fragments; the page functions join the fragments and hand
// them to page(), which adds the common frame. Text is escaped where it enters a fragment and
// fragments are joined as they are, so a text must be escaped once, neither twice nor not at all.
// The line's page and JSON both select and summarize the lot first, because the charts need those
// results.
QString percentText(const std::optional<double>& share) {
  constexpr double kPercent = 100;
  // A share of 0.985 reads "98.5 %"; a share that does not exist reads "-", not 0 %.
  return share ? QStringLiteral("%1 %").arg(*share * kPercent, 0, 'f', 1) : QStringLiteral("-");
}

// Encodes a slash too, so a name stays one segment of the path: "A/B 1" becomes "A%2FB%201". The
// encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing.
QString pathPart(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// A link whose address and text both come from the store.
QString link(const QString& href, const QString& text) {
  // Both are escaped here, so callers pass them unescaped. One arg call fills both places in a
  // single pass: a "%2F" in the address is not taken for a place marker, as it could be with two
  // calls in a row.
  return QStringLiteral("<a href=\"%1\">%2</a>").arg(htmlText(href), htmlText(text));
}

// Plan and measurement are encoded apart, so the slash between them is the only one that splits
// them. periodQuery goes in as it is and must be encoded already. The chart page puts "/api" in
// front of the result for its JSON link.
QString chartHref(const QString& plan, const QString& measurement, const QString& periodQuery) {
  return QStringLiteral("/chart/%1/%2?%3").arg(pathPart(plan), pathPart(measurement), periodQuery);
}

// Escapes its text, so a cell that holds a link cannot be made with it; the tables write those
// cells out themselves.
QString cell(const QString& text) { return QStringLiteral("<td>%1</td>").arg(htmlText(text)); }
// The class n aligns the cell to the right with digits of equal width, as styleSheet() sets it.
QString numberCell(const QString& text) {
  return QStringLiteral("<td class=\"n\">%1</td>").arg(htmlText(text));
}
QString headRow(const QStringList& names) {
  QString row = QStringLiteral("<tr>");
  for (const QString& name : names) {
    row += QStringLiteral("<th>%1</th>").arg(htmlText(name));
  }
  return row + QStringLiteral("</tr>");
}

// Only the title is escaped here. body and head go in as markup, so whatever text they hold must
// have been escaped by the caller.
QString page(const QString& title, const QString& body, const QString& head = {}) {
  // The three values go in with one arg call, so a percent sign followed by a digit in the body,
  // from a link or a serial, stays as it is.
  return QStringLiteral(
             "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
             "<title>%1</title><link rel=\"stylesheet\" href=\"/style.css\"><link rel=\"icon\" "
             "href=\"/icon.svg\">%2</head>"
             "<body><header><a href=\"/\">DULO-517 line</a></header>%3</body></html>\n")
      .arg(htmlText(title), head, body);
}

// The first 12 characters of the hash tell apart two revisions that carry the same name and
// version. The result is plain text: callers still have to escape it.
QString revisionName(const PlanIdentity& plan) {
  return QStringLiteral("%1 %2 (%3)").arg(plan.name, plan.version, plan.sha256.left(12));
}

// One row for each revision, in the order given. The cells must keep the order of the head row, as
// nothing else ties a figure to its column. Of the serials without a verdict and the retests only
// the number is shown.
QString yieldsTable(const std::vector<RevisionSummary>& revisions) {
  QString html = QStringLiteral("<table>") +
                 headRow({QStringLiteral("plan revision"), QStringLiteral("units"),
                          QStringLiteral("attempts"), QStringLiteral("first-pass yield"),
                          QStringLiteral("final yield"), QStringLiteral("no verdict"),
                          QStringLiteral("retests"), QStringLiteral("error runs"),
                          QStringLiteral("aborted runs"), QStringLiteral("incomplete runs")});
  for (const RevisionSummary& r : revisions) {
    const LotSummary& lot = r.lot;
    html +=
        QStringLiteral("<tr>") + cell(revisionName(r.plan)) +
        numberCell(QString::number(lot.units)) + numberCell(QString::number(lot.attempts)) +
        numberCell(percentText(lot.firstPassYield())) + numberCell(percentText(lot.finalYield())) +
        numberCell(QString::number(lot.noVerdictSerials.size())) +
        numberCell(QString::number(lot.retests.size())) +
        numberCell(QString::number(lot.errorRuns)) + numberCell(QString::number(lot.abortedRuns)) +
        numberCell(QString::number(lot.incompleteRuns)) + QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}

// Takes the lot rather than the page's summaries, because the runs have to be grouped by station
// before they are summed up.
QString stationsTable(const LotReportInput& lot) {
  QString html =
      QStringLiteral("<table>") +
      headRow({QStringLiteral("station"), QStringLiteral("plan revision"), QStringLiteral("units"),
               QStringLiteral("first-pass yield"), QStringLiteral("final yield")});
  for (const auto& [station, revisions] : stationSummaries(lot)) {
    // A station that tested two revisions gets two rows, each with the station's name.
    for (const RevisionSummary& r : revisions) {
      html += QStringLiteral("<tr>") + cell(station) + cell(revisionName(r.plan)) +
              numberCell(QString::number(r.lot.units)) +
              numberCell(percentText(r.lot.firstPassYield())) +
              numberCell(percentText(r.lot.finalYield())) + QStringLiteral("</tr>");
    }
  }
  return html + QStringLiteral("</table>");
}

// The style sheet sizes a chart by its figure's class: the plot library's
// SVG has none of its own.
QString figure(const QString& cssClass, const QByteArray& svg) {
  // The class goes in unescaped, so it has to be a fixed name; styleSheet() has sizes for "chart"
  // and "pareto".
  return QStringLiteral("<figure class=\"%1\">%2</figure>").arg(cssClass, inlineSvg(svg));
}

// The Pareto of first failures: a bar each, longest first.
QString paretoFigure(const std::vector<FailureCount>& failures) {
  // Equals the max-width the style sheet gives the pareto class, so the two should change
  // together.
  constexpr int kParetoWidth = 700;
  std::vector<ParetoBar> bars;
  bars.reserve(failures.size());
  for (const FailureCount& f : failures) {
    bars.push_back({f.measurement, f.runs});
  }
  return figure(QStringLiteral("pareto"), paretoSvg(bars, kParetoWidth));
}

// Each revision has a Pareto of its own, so the failures of different plans or versions are not
// added up in one bar.
QString failuresSection(const std::vector<RevisionSummary>& revisions) {
  QString html;
  for (const RevisionSummary& r : revisions) {
    if (r.lot.firstFailures.empty()) {
      continue;
    }
    html += QStringLiteral("<h3>%1</h3>").arg(htmlText(revisionName(r.plan))) +
            paretoFigure(r.lot.firstFailures);
  }
  // Still empty when there were no revisions or each one was skipped above, so the section has a
  // sentence instead of a bare heading.
  return html.isEmpty() ? QStringLiteral("<p>No attempt failed.</p>") : html;
}

// Goes through the charts once and fills two lists: every chart is in the folded list, and those
// that break a rule now are also in the alarm list above it. The period's query goes into each
// link, so a chart opens over the same period as the line page.
QString chartsSection(const std::vector<ControlChart>& charts, const QString& periodQuery) {
  QString flagged;
  QString all;
  for (const ControlChart& chart : charts) {
    const QString name = chart.plan + QStringLiteral(": ") + chart.measurement;
    const QString item =
        QStringLiteral("<li>%1</li>")
            .arg(link(chartHref(chart.plan, chart.measurement, periodQuery), name));
    all += item;
    // Looks at the latest points only: a chart with an older break is not flagged here, though its
    // own page still lists that break.
    if (breaksNow(chart)) {
      flagged += item;
    }
  }
  return (flagged.isEmpty()
              ? QStringLiteral("<p class=\"calm\">No measurement breaks a run rule now.</p>")
              : QStringLiteral("<p class=\"alarm\">Breaking a run rule now:</p><ul "
                               "class=\"alarm\">%1</ul>")
                    .arg(flagged)) +
         QStringLiteral("<details><summary>Every control chart</summary><ul>%1</ul></details>")
             .arg(all);
}

QString lastRunsTable(const std::vector<TestRecord>& runs) {
  QString html =
      QStringLiteral("<table>") +
      headRow({QStringLiteral("started"), QStringLiteral("serial"), QStringLiteral("plan"),
               QStringLiteral("station"), QStringLiteral("verdict")});
  // Takes the front of the list, so the runs must come newest first. These are all the lot's runs,
  // not the counted ones: an engineering or simulated run that the yields leave out still has its
  // row.
  for (std::size_t i = 0; i < runs.size() && i < kLastRuns; ++i) {
    const TestRecord& run = runs[i];
    // The name is both the text of the cell and the key to its colour. A verdict other than PASS
    // or FAIL gets the class none, so it looks like neither.
    const QString verdict = verdictName(verdictOf(run));
    html += QStringLiteral("<tr>") + cell(localTimeReadable(run.startedMs)) +
            QStringLiteral("<td>%1</td>")
                .arg(link(QStringLiteral("/unit/") + pathPart(run.serial), run.serial)) +
            cell(run.plan.name + QLatin1Char(' ') + run.plan.version) + cell(run.station) +
            QStringLiteral("<td class=\"%1\">%2</td>")
                .arg(verdict == QStringLiteral("PASS")   ? QStringLiteral("pass")
                     : verdict == QStringLiteral("FAIL") ? QStringLiteral("fail")
                                                         : QStringLiteral("none"),
                     htmlText(verdict)) +
            QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}

// Seven significant digits: 1234.56789 reads "1234.568". From ten million up the 'g' format turns
// to an exponent, so 12345678 reads "1.234568e+07".
QString optionalText(const std::optional<double>& value) {
  return value ? QString::number(*value, 'g', 7) : QStringLiteral("-");
}

// Rows keep the order of the record. A reason follows the verdict after a colon, and a measurement
// without an uncertainty shows "-" there, so it does not read as an uncertainty of zero.
QString measurementsTable(const TestRecord& run) {
  QString html = QStringLiteral("<table>") +
                 headRow({QStringLiteral("measurement"), QStringLiteral("value"),
                          QStringLiteral("unit"), QStringLiteral("limits"),
                          QStringLiteral("uncertainty (k = 2)"), QStringLiteral("verdict")});
  for (const MeasurementRecord& m : run.measurements) {
    html += QStringLiteral("<tr>") + cell(m.name) + numberCell(measurementValueText(m)) +
            cell(m.unit) + cell(limitsText(m.low, m.high, m.expected)) +
            numberCell(m.uncertainty ? uncertaintyText(*m.uncertainty) : QStringLiteral("-")) +
            cell(measurementVerdictText(m) +
                 (m.reason.isEmpty() ? QString() : QStringLiteral(": ") + m.reason)) +
            QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}

// Each sweep with a frequency as the certificate draws it, scaled down by
// the page.
QString sweepFigures(const TestRecord& run) {
  // The picture and the painting code get the same size and must agree on it. At the style sheet's
  // 760 pixels the figure is 532 high, as 1400 / 2000 is 0.7.
  constexpr QSize kSweepSize{2000, 1400};
  QString html;
  for (const SweepRecord& sweep : run.sweeps) {
    // A sweep without a measured point is left out entirely, so the page has no empty chart for
    // it.
    if (hasMeasuredPoint(sweep)) {
      html += figure(QStringLiteral("chart"),
                     svgPicture(kSweepSize, QStringLiteral("Sweep"), [&](QPainter& painter) {
                       paintSweepChart(painter, sweep, maxResidualLimit(run, sweep), kSweepSize);
                     }));
    }
  }
  return html;
}

// Puts one run together: its heading and outcome, the certificate line, the measurements, then the
// sweeps.
QString runSection(const UnitRun& unitRun) {
  const TestRecord& run = unitRun.record;
  // A record without an outcome is shown as INCOMPLETE rather than with a blank.
  const QString outcome = run.outcome ? outcomeName(*run.outcome) : QStringLiteral("INCOMPLETE");
  // Everything here is markup with a plain arg, so each text is escaped one by one. The reason
  // brings its own space and brackets, and leaves nothing behind when it is empty.
  QString html =
      QStringLiteral("<section><h2>Run %1</h2><p>%2, %3 %4 at %5 by %6: <strong>%7</strong>%8</p>")
          .arg(
              htmlText(run.runId), htmlText(localTimeReadable(run.startedMs)),
              htmlText(run.plan.name), htmlText(run.plan.version), htmlText(run.station),
              htmlText(run.operatorName), htmlText(outcome),
              run.reason.isEmpty() ? QString() : QStringLiteral(" (") + htmlText(run.reason) + ')');
  // The number in the link is the count of issues: with three issued it reads "issue 3". Without
  // any there is no link, and the text gives the command with this run's id instead.
  html += unitRun.issues > 0
              ? QStringLiteral("<p>%1</p>")
                    .arg(link(QStringLiteral("/certificate/%1.pdf").arg(pathPart(run.runId)),
                              QStringLiteral("Certificate, issue %1 (PDF)").arg(unitRun.issues)))
              : QStringLiteral("<p>No certificate issued (dulo517ctl report %1).</p>")
                    .arg(htmlText(run.runId));
  return html + measurementsTable(run) + sweepFigures(run) + QStringLiteral("</section>");
}

// One row for each break, not for each point: a point with two entries in breaks is listed twice.
QString pointsTable(const ControlChart& chart) {
  QString html =
      QStringLiteral("<table>") + headRow({QStringLiteral("point"), QStringLiteral("serial"),
                                           QStringLiteral("value"), QStringLiteral("rule broken")});
  for (const RuleBreak& b : chart.breaks) {
    // The index counts from 0 and is not checked, so breaks must belong to these very points. The
    // table counts from 1: index 19 is shown as point 20.
    const ChartPoint& point = chart.points[b.index];
    html += QStringLiteral("<tr>") + numberCell(QString::number(b.index + 1)) +
            QStringLiteral("<td>%1</td>")
                .arg(link(QStringLiteral("/unit/") + pathPart(point.serial), point.serial)) +
            numberCell(QString::number(point.value, 'g', 7)) + cell(ruleText(b.rule)) +
            QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}

// Below kCpkMinimumUnits the Cpk is withheld even if the summary has one, and the text says why.
// With enough units a missing Cpk shows as a bare "-". The count n is given in both cases.
QString capabilityList(const ControlChart& chart) {
  QString html;
  for (const RevisionCapability& c : chart.capability) {
    html += QStringLiteral("<li>version %1 (%2): Cpk %3, n %4</li>")
                .arg(htmlText(c.version), htmlText(c.sha256.left(12)),
                     c.count < kCpkMinimumUnits
                         ? QStringLiteral("- (fewer than %1 units)").arg(kCpkMinimumUnits)
                         : optionalText(c.cpk),
                     QString::number(c.count));
  }
  return QStringLiteral("<ul>%1</ul>").arg(html);
}

}  // namespace

// The search form stays outside the main element "figures", because the refresh script replaces
// that element: dates being typed in survive a refresh.
QString linePageHtml(const LineView& line, const PageContext& context) {
  // Selected and summed up once, then shared by the tables and the charts. The revisions must come
  // from this same selection, or the yields and charts would describe different runs.
  const LotSelection selection = selectLotRuns(line.lot);
  const std::vector<RevisionSummary> revisions = summarizeLotReport(line.lot, selection);
  const QString query = context.periodQuery;
  // The links go in with the last arg call, since a percent escape in their query could be taken
  // for a place marker by a call that came after.
  QString body =
      QStringLiteral(
          "<main id=\"figures\"><h1>The line, %1</h1><p class=\"store\">%2; left "
          "out: engineering runs %3, simulated runs %4. %5 %6</p>")
          .arg(htmlText(context.periodText), htmlText(line.store))
          .arg(selection.leftOutEngineering)
          .arg(selection.leftOutSimulated)
          .arg(link(QStringLiteral("/report/lot.pdf?") + query, QStringLiteral("Lot report (PDF)")),
               link(QStringLiteral("/api/line?") + query, QStringLiteral("JSON")));
  body += QStringLiteral("<h2>Yield by plan revision</h2>") + yieldsTable(revisions);
  body += QStringLiteral("<h2>Yield by station</h2>") + stationsTable(line.lot);
  body += QStringLiteral("<h2>First failures</h2>") + failuresSection(revisions);
  body += QStringLiteral("<h2>Control charts</h2>") +
          chartsSection(controlCharts(line.lot, selection, revisions), query);
  body += QStringLiteral("<h2>Last runs</h2>") + lastRunsTable(line.lot.runs) +
          QStringLiteral("</main>");
  QString hidden;
  // A form sent with GET replaces the whole query of its address with its own fields, so the
  // context's other fields travel along as hidden inputs or would be lost.
  for (const auto& [name, value] : context.formFields) {
    hidden += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
                  .arg(htmlText(name), htmlText(value));
  }
  const QString form = QStringLiteral(
                           "<form method=\"get\" action=\"/\"><label>since <input "
                           "name=\"since\" placeholder=\"YYYY-MM-DD\"></label> <label>until "
                           "<input name=\"until\" placeholder=\"YYYY-MM-DD\"></label> %1"
                           "<button>Show</button></form>")
                           .arg(hidden);
  // The script is deferred, so it runs once the document has been parsed.
  return page(QStringLiteral("DULO-517 line"), form + body,
              QStringLiteral("<script src=\"/refresh.js\" defer></script>"));
}

// Gives the line page's figures as data, with the same selection, flagging test and limit on the
// last runs, so the two agree for the same view.
QJsonObject lineJson(const LineView& line) {
  const LotSelection selection = selectLotRuns(line.lot);
  const std::vector<RevisionSummary> revisions = summarizeLotReport(line.lot, selection);
  QJsonObject json = lotJson(line.lot, selection, revisions);
  QJsonArray stations;
  // Inside this loop revisions means the station's own summaries and hides the lot's; the charts
  // below use the lot's again.
  for (const auto& [station, revisions] : stationSummaries(line.lot)) {
    QJsonArray each;
    for (const RevisionSummary& revision : revisions) {
      each.append(revisionJson(revision));
    }
    stations.append(QJsonObject{{"station", station}, {"revisions", each}});
  }
  QJsonArray flagged;
  for (const ControlChart& chart : controlCharts(line.lot, selection, revisions)) {
    if (breaksNow(chart)) {
      flagged.append(QJsonObject{{"plan", chart.plan}, {"measurement", chart.measurement}});
    }
  }
  QJsonArray last;
  // The same cut as in the page's table: at most kLastRuns from the front of the list.
  for (std::size_t i = 0; i < line.lot.runs.size() && i < kLastRuns; ++i) {
    const TestRecord& run = line.lot.runs[i];
    last.append(QJsonObject{{"run", run.runId},
                            {"serial", run.serial},
                            {"started", localTimeText(run.startedMs)},
                            {"plan", run.plan.name},
                            {"version", run.plan.version},
                            {"station", run.station},
                            {"verdict", verdictName(verdictOf(run))}});
  }
  // insert replaces a value that is already there under the same name, so these names must stay
  // apart from those lotJson uses.
  json.insert(QStringLiteral("store"), line.store);
  json.insert(QStringLiteral("stations"), stations);
  json.insert(QStringLiteral("breaking_run_rules"), flagged);
  json.insert(QStringLiteral("last_runs"), last);
  return json;
}

// With 60 runs of the serial and 50 of them loaded the heading reads "60 runs, the newest 50
// shown"; when all are loaded the second part drops out.
QString unitPageHtml(const UnitView& unit) {
  QString body =
      QStringLiteral("<main><h1>Unit %1</h1><p>%2 runs%3. %4</p>")
          .arg(htmlText(unit.serial), QString::number(unit.allRuns),
               unit.allRuns > unit.runs.size()
                   ? QStringLiteral(", the newest %1 shown").arg(unit.runs.size())
                   : QString(),
               link(QStringLiteral("/api/unit/") + pathPart(unit.serial), QStringLiteral("JSON")));
  for (const UnitRun& run : unit.runs) {
    body += runSection(run);
  }
  return page(QStringLiteral("Unit ") + unit.serial, body + QStringLiteral("</main>"));
}

// The list of runs is capped like the page's, so runs_of_serial is what tells a reader that there
// are more.
QJsonObject unitJson(const UnitView& unit) {
  QJsonArray runs;
  for (const UnitRun& run : unit.runs) {
    QJsonObject json = recordToJson(run.record);
    json.insert(QStringLiteral("certificate_issues"), run.issues);
    runs.append(json);
  }
  // The cast is needed: QJsonValue has no constructor for std::size_t, and the choice among its
  // number types would be ambiguous.
  return {{"serial", unit.serial},
          {"runs_of_serial", static_cast<qint64>(unit.allRuns)},
          {"runs", runs}};
}

// Text for the head line, limits, chart, broken rules and histogram all comes from the one chart,
// so the numbers fit the pictures.
QString chartPageHtml(const ControlChart& chart, const PageContext& context) {
  const QString title = chart.plan + QStringLiteral(": ") + chart.measurement;
  QString body =
      QStringLiteral(
          "<main><h1>%1 [%2]</h1><p>%3: each unit's first complete run, %4 units. "
          "Mean and control limits from the first %5 units. %6</p>")
          .arg(htmlText(title), htmlText(chart.unit), htmlText(context.periodText),
               QString::number(chart.points.size()), QString::number(chart.baselineUnits),
               link(QStringLiteral("/api") +
                        chartHref(chart.plan, chart.measurement, context.periodQuery),
                    QStringLiteral("JSON")));
  // With a mean of 5 and a sigma of 0.1 the control limits read 4.7 to 5.3. They come from the
  // units' own spread; the plan's limits stand beside them and play no part in them. The empty
  // last argument means that no expected value is given.
  if (chart.limits) {
    body += QStringLiteral("<p>mean %1, sigma %2, control limits %3 to %4; plan limits %5</p>")
                .arg(QString::number(chart.limits->mean, 'g', 7),
                     QString::number(chart.limits->sigma, 'g', 4),
                     QString::number(chart.limits->mean - 3 * chart.limits->sigma, 'g', 7),
                     QString::number(chart.limits->mean + 3 * chart.limits->sigma, 'g', 7),
                     htmlText(limitsText(chart.low, chart.high, {})));
  } else {
    body += QStringLiteral("<p>Too few values, or none apart, for control limits.</p>");
  }
  body += figure(QStringLiteral("chart"), controlChartPicture(chart));
  // The number counts the breaks over the whole chart, the alarm only looks at the end. With 40
  // points a break at point 5 is counted and listed, but the alarm needs one among points 32 to
  // 40.
  body += QStringLiteral("<h2>Run rules broken (%1)</h2>").arg(chart.breaks.size()) +
          (breaksNow(chart) ? QStringLiteral("<p class=\"alarm\">A rule is broken among the last "
                                             "%1 points.</p>")
                                  .arg(kRecentPoints)
                            : QString()) +
          pointsTable(chart);
  body += QStringLiteral("<h2>Histogram and capability</h2>") +
          figure(QStringLiteral("chart"), histogramPicture(chart)) + capabilityList(chart) +
          QStringLiteral("</main>");
  return page(title, body);
}

// The whole page reloads itself through the meta tag, as it has no "figures" element for the
// refresh script to replace. The tag and the sentence take the same number, so the text states the
// real interval.
QString storeAwayHtml(const QString& store, const QString& reason, int retrySeconds) {
  return page(
      QStringLiteral("Results store away"),
      QStringLiteral("<main><h1>The results store cannot be read now</h1><p>%1</p><p "
                     "class=\"alarm\">%2</p><p>This page tries again every %3 s.</p></main>")
          .arg(htmlText(store), htmlText(reason), QString::number(retrySeconds)),
      QStringLiteral("<meta http-equiv=\"refresh\" content=\"%1\">").arg(retrySeconds));
}

// Only writes the number into the title and the heading; the status of the HTTP answer has to be
// set by the caller.
QString errorPageHtml(int status, const QString& message) {
  return page(QString::number(status), QStringLiteral("<main><h1>%1</h1><p>%2</p></main>")
                                           .arg(QString::number(status), htmlText(message)));
}

// The class names here are the ones the helpers above write, so a rename has to be made in both
// places. The automatic height keeps a figure's proportions when a narrow window shrinks its
// width.
QByteArray styleSheet() {
  return QByteArrayLiteral(
      "body{font-family:sans-serif;margin:1em 2em;color:#222}\n"
      "header a{font-weight:bold;text-decoration:none}\n"
      "table{border-collapse:collapse;margin:.5em 0}\n"
      "th,td{border:1px solid #ccc;padding:.2em .5em;text-align:left}\n"
      "td.n{text-align:right;font-variant-numeric:tabular-nums}\n"
      "td.pass{color:#060}td.fail{color:#b00;font-weight:bold}td.none{color:#a60}\n"
      ".alarm{color:#b00;font-weight:bold}.calm{color:#060}.store{color:#555}\n"
      "figure{margin:.5em 0}\n"
      ".chart svg{width:100%;max-width:760px;height:auto;display:block}\n"
      ".pareto svg{width:100%;max-width:700px;height:auto;display:block}\n");
}

// The view box is the only size given, so the browser can scale the icon freely.
QByteArray iconSvg() {
  return QByteArrayLiteral(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"><rect width=\"16\" "
      "height=\"16\" rx=\"3\" fill=\"#06c\"/><path d=\"M3 12 L6 7 L9 9 L13 4\" fill=\"none\" "
      "stroke=\"#fff\" stroke-width=\"2\"/></svg>\n");
}

// Fetches the page's own address, so the chosen period is kept. When the answer is an error or has
// no "figures" element, the old figures stay and the next attempt follows a minute later. The id
// must match the one linePageHtml writes.
QByteArray refreshScript() {
  return QByteArrayLiteral(
      "// Reloads the figures in place every minute, without a flicker.\n"
      "setInterval(async () => {\n"
      "  const answer = await fetch(location.href);\n"
      "  if (!answer.ok) return;\n"
      "  const page = new DOMParser().parseFromString(await answer.text(), 'text/html');\n"
      "  const fresh = page.getElementById('figures');\n"
      "  if (fresh) document.getElementById('figures').replaceWith(fresh);\n"
      "}, 60000);\n");
}

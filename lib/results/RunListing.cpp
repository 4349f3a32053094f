// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunListing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

#include "MessageText.h"
#include "RecordTime.h"

namespace {

// The names as a message quotes them: a record may be older than the rule
// of names, or written by another program.
QStringList textFields(const RunSummary& run) {
  // The order must match the header row in writeText(), since the columns are paired by position
  // alone. Plan name and version share one column.
  return {localTimeReadable(run.startedMs),
          runOutcomeText(run.outcome),
          escapedForMessage(run.serial),
          escapedForMessage(run.plan.name + QLatin1Char(' ') + run.plan.version),
          escapedForMessage(run.station),
          escapedForMessage(run.operatorName),
          escapedForMessage(run.workOrder),
          runFlags(isEngineeringRun(run), run.simulated),
          escapedForMessage(run.runId)};
}

void writeText(QIODevice& output, const std::vector<RunSummary>& runs) {
  // The header goes in as the first line, so its words count towards the column widths, and
  // writeColumns() has a first line even when there are no runs.
  std::vector<QStringList> lines = {{"started", "outcome", "serial", "plan", "station", "operator",
                                     "work order", "flags", "run"}};
  for (const RunSummary& run : runs) {
    lines.push_back(textFields(run));
  }
  writeColumns(output, lines);
}

}  // namespace

void writeColumns(QIODevice& output, const std::vector<QStringList>& lines) {
  // The first line sets the number of columns, so `lines` must not be empty, and no later line may
  // have more fields than the first: widths is indexed without a check.
  std::vector<qsizetype> widths(lines.front().size(), 0);
  for (const QStringList& line : lines) {
    for (qsizetype column = 0; column < line.size(); ++column) {
      widths[static_cast<size_t>(column)] =
          std::max(widths[static_cast<size_t>(column)], line[column].size());
    }
  }
  for (const QStringList& line : lines) {
    QString text;
    // The last field is left out of the padding, so lines carry no trailing spaces. A column whose
    // widest field has 8 characters is padded to 10, which gives the gap of two.
    for (qsizetype column = 0; column + 1 < line.size(); ++column) {
      text += line[column].leftJustified(widths[static_cast<size_t>(column)] + 2);
    }
    output.write((text + line.last() + QLatin1Char('\n')).toUtf8());
  }
}

namespace {

// Both the JSON and the CSV output take their values from here. A key renamed here must be renamed
// in kCsvColumns too, or its CSV column comes out empty without an error.
QJsonObject runJson(const RunSummary& run) {
  return {{"run_id", run.runId},
          {"serial", run.serial},
          {"part_number", run.plan.partNumber},
          {"plan", run.plan.name},
          {"plan_version", run.plan.version},
          {"plan_sha256", run.plan.sha256},
          {"station", run.station},
          {"operator", run.operatorName},
          {"started", localTimeText(run.startedMs)},
          {"ended",
           run.outcome ? QJsonValue(localTimeText(run.endedMs)) : QJsonValue(QJsonValue::Null)},
          {"outcome", runOutcomeText(run.outcome)},
          {"reason", run.reason},
          {"engineering", isEngineeringRun(run)},
          {"simulated", run.simulated},
          {"work_order", run.workOrder}};
}

// Sets the column order for the CSV header and for each line; the JSON object can't give it, as
// QJsonObject keeps its keys sorted.
const QStringList kCsvColumns = {"run_id",       "serial",      "part_number", "plan",
                                 "plan_version", "plan_sha256", "station",     "operator",
                                 "started",      "ended",       "outcome",     "reason",
                                 "engineering",  "simulated",   "work_order"};

QString csvLine(const RunSummary& run) {
  QStringList fields;
  const QJsonObject json = runJson(run);
  for (const QString& column : kCsvColumns) {
    const QJsonValue value = json.value(column);
    // toString() gives an empty string for a value that is not a string, so the null "ended" of an
    // unfinished run becomes an empty field. A number added to runJson() would be blank as well,
    // unless it is converted here as the booleans are.
    fields << csvField(value.isBool()
                           ? (value.toBool() ? QStringLiteral("yes") : QStringLiteral("no"))
                           : value.toString());
  }
  return fields.join(QLatin1Char(','));
}

}  // namespace

void writeRunList(QIODevice& output, const std::vector<RunSummary>& runs, ResultsFormat format) {
  switch (format) {
    case ResultsFormat::Text:
      writeText(output, runs);
      return;
    case ResultsFormat::Csv:
      // Written before the loop, so an export of no runs still has its header.
      output.write((kCsvColumns.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
      for (const RunSummary& run : runs) {
        output.write((csvLine(run) + QLatin1Char('\n')).toUtf8());
      }
      return;
    case ResultsFormat::Json:
      for (const RunSummary& run : runs) {
        // Compact form puts no line breaks inside an object, which keeps it to one object a line.
        // The line end is added after the escaping; with no runs nothing is written at all.
        output.write(jsonForTerminal(QJsonDocument(runJson(run)).toJson(QJsonDocument::Compact)) +
                     '\n');
      }
      return;
  }
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LotRuns.h"

#include <QHash>
#include <QJsonArray>

#include "LotSummaryOutput.h"
#include "RecordTime.h"

namespace {

// Copies what a listing knows of a run. The measurements stay empty: lotRuns() adds them
// afterwards, and testedBefore() does without, since it only asks what kind of run it was.
TestRecord recordOf(const RunSummary& run) {
  TestRecord record;
  record.runId = run.runId;
  record.serial = run.serial;
  record.plan = run.plan;
  record.station = run.station;
  record.simulated = run.simulated;
  record.engineering = run.engineering;
  record.startedMs = run.startedMs;
  record.endedMs = run.endedMs;
  record.outcome = run.outcome;
  return record;
}

}  // namespace

// Reads in two passes over the same filter, first the runs and then their measurements in one
// sweep, and joins them by run id instead of querying once for each run.
std::optional<std::vector<TestRecord>> lotRuns(ResultsStore& store, const RunFilter& filter,
                                               const QString& measurement) {
  const auto runs = store.listRuns(filter);
  if (!runs) {
    return std::nullopt;
  }
  std::vector<TestRecord> lot;
  lot.reserve(runs->size());
  QHash<QString, size_t> index;
  index.reserve(static_cast<qsizetype>(runs->size()));
  for (const RunSummary& run : *runs) {
    // The size before the push is the place the record is about to take: 0 for the first run, 1
    // for the second.
    index.insert(run.runId, lot.size());
    lot.push_back(recordOf(run));
  }
  const bool read = store.forEachRunMeasurement(filter, measurement,
                                                [&](const QString& runId, MeasurementRecord&& m) {
                                                  const auto at = index.constFind(runId);
                                                  // The two reads are separate, so a measurement may
                                                  // belong to a run that the listing did not have. It
                                                  // is dropped, as there is no record to hold it.
                                                  if (at != index.constEnd()) {
                                                    lot[*at].measurements.push_back(std::move(m));
                                                  }
                                                });
  // A sweep that broke off may have left runs with only some of their measurements, so the partly
  // filled lot is discarded.
  if (!read) {
    return std::nullopt;
  }
  return lot;
}

std::optional<QSet<QString>> testedBefore(ResultsStore& store, const LotReportInput& lot) {
  // Serials looked up so many at a time: a few hundred queries for a lot of
  // 100,000 units rather than one a unit.
  constexpr qsizetype kSerialsAtOnce = 500;
  // A set, so a unit with several runs in the lot is looked up once.
  QSet<QString> serials;
  for (const TestRecord& run : lot.runs) {
    serials.insert(run.serial);
  }
  const QStringList all = serials.values();
  QSet<QString> before;
  // For 1,200 serials this makes three queries, of 500, 500 and 200; mid() stops at the end of the
  // list.
  for (qsizetype first = 0; first < all.size(); first += kSerialsAtOnce) {
    RunFilter filter;
    filter.serials = all.mid(first, kSerialsAtOnce);
    // The lot's start is exclusive here, so a run that began exactly then belongs to the lot and
    // not to its past. Plan and station stay unset, so earlier runs count wherever they were made.
    filter.untilMs = lot.sinceMs;
    const auto runs = store.listRuns(filter);
    if (!runs) {
      return std::nullopt;
    }
    // Each serial's earlier runs form a small lot with the real lot's flags, so that
    // selectLotRuns() decides what counts by the same rule as for the report. One counted run is
    // enough, whether or not it had a verdict.
    QHash<QString, LotReportInput> earlier;
    for (const RunSummary& run : *runs) {
      LotReportInput& serial = earlier[run.serial];
      serial.includeEngineering = lot.includeEngineering;
      serial.includeSimulated = lot.includeSimulated;
      serial.runs.push_back(recordOf(run));
    }
    for (auto at = earlier.cbegin(); at != earlier.cend(); ++at) {
      if (!selectLotRuns(*at).counted.empty()) {
        before.insert(at.key());
      }
    }
  }
  return before;
}

std::optional<LotReportInput> readLot(ResultsStore& store, const LotQuery& query, int64_t issuedMs,
                                      const QString& measurement) {
  auto runs = lotRuns(store, query.filter, measurement);
  if (!runs) {
    return std::nullopt;
  }
  LotReportInput input;
  input.runs = std::move(*runs);
  // Without a start the span begins at the epoch, so the search for earlier runs ends there too.
  input.sinceMs = query.filter.sinceMs.value_or(0);
  input.untilMs = query.filter.untilMs;
  input.planName = query.filter.planName;
  input.station = query.filter.station;
  input.workOrder = query.filter.workOrder;
  input.includeEngineering = query.includeEngineering;
  input.includeSimulated = query.includeSimulated;
  input.issuedMs = issuedMs;
  // Comes after the fields above because it reads the runs, sinceMs and both include flags from
  // input.
  const auto before = testedBefore(store, input);
  if (!before) {
    return std::nullopt;
  }
  input.testedBefore = *before;
  return input;
}

QJsonObject lotJson(const LotReportInput& input) {
  const LotSelection selection = selectLotRuns(input);
  return lotJson(input, selection, summarizeLotReport(input, selection));
}

// Plan, station and work order are written even when empty, which means any, so a reader finds the
// same keys for every lot.
QJsonObject lotJson(const LotReportInput& input, const LotSelection& selection,
                    const std::vector<RevisionSummary>& revisions) {
  QJsonArray each;
  for (const RevisionSummary& revision : revisions) {
    each.append(revisionJson(revision));
  }
  QJsonObject json{{"revisions", each}};
  json.insert(QStringLiteral("since"), localTimeText(input.sinceMs));
  // A span without an end is written as null, not left out.
  json.insert(QStringLiteral("until"),
              input.untilMs ? QJsonValue(localTimeText(*input.untilMs)) : QJsonValue());
  json.insert(QStringLiteral("plan"), input.planName);
  json.insert(QStringLiteral("station"), input.station);
  json.insert(QStringLiteral("work_order"), input.workOrder);
  json.insert(QStringLiteral("left_out_engineering"), selection.leftOutEngineering);
  json.insert(QStringLiteral("left_out_simulated"), selection.leftOutSimulated);
  return json;
}

#include "LotRuns.h"

#include <QHash>

namespace {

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

std::optional<std::vector<TestRecord>> lotRuns(ResultsStore& store, const RunFilter& filter) {
  const auto runs = store.listRuns(filter);
  if (!runs) {
    return std::nullopt;
  }
  std::vector<TestRecord> lot;
  QHash<QString, size_t> index;
  for (const RunSummary& run : *runs) {
    index.insert(run.runId, lot.size());
    lot.push_back(recordOf(run));
  }
  const bool read = store.forEachMeasurement(filter, [&](const MeasurementRow& row) {
    const auto at = index.constFind(row.run.runId);
    if (at != index.constEnd()) {
      lot[*at].measurements.push_back(row.measurement);
    }
    return true;
  });
  if (!read) {
    return std::nullopt;
  }
  return lot;
}

std::optional<QSet<QString>> testedBefore(ResultsStore& store, const LotReportInput& lot) {
  QSet<QString> serials;
  for (const TestRecord& run : lot.runs) {
    serials.insert(run.serial);
  }
  QSet<QString> before;
  for (const QString& serial : std::as_const(serials)) {
    RunFilter filter;
    filter.serial = serial;
    filter.untilMs = lot.sinceMs;
    const auto runs = store.listRuns(filter);
    if (!runs) {
      return std::nullopt;
    }
    LotReportInput earlier;
    earlier.includeEngineering = lot.includeEngineering;
    earlier.includeSimulated = lot.includeSimulated;
    for (const RunSummary& run : *runs) {
      earlier.runs.push_back(recordOf(run));
    }
    if (!selectLotRuns(earlier).counted.empty()) {
      before.insert(serial);
    }
  }
  return before;
}

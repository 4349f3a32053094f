// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DashboardData.h"

#include <QMap>

// Reads the dashboard's views from the store and sums a lot up by station. Both readers return
// nullopt at the first read that fails, so a caller never gets a half-filled view.
// stationSummaries takes a lot that was read before and does not touch the store.
std::optional<LineView> readLine(ResultsStore& store, const LotQuery& query, int64_t nowMs) {
  auto lot = readLot(store, query, nowMs);
  if (!lot) {
    return std::nullopt;
  }
  return LineView{std::move(*lot), store.address().display()};
}

std::optional<UnitView> readUnit(ResultsStore& store, const QString& serial) {
  RunFilter filter;
  filter.serial = serial;
  const auto runs = store.listRuns(filter);
  if (!runs) {
    return std::nullopt;
  }
  // The full count is kept here, as the loop stops at kUnitRuns.
  UnitView unit{serial, {}, runs->size()};
  for (std::size_t i = 0; i < runs->size() && i < kUnitRuns; ++i) {
    auto record = store.loadRun(runs->at(i).runId);
    // A failed loadRun leaves issues empty too, so the one check below covers both reads.
    const auto issues = record ? store.certificateIssues(record->runId) : std::nullopt;
    if (!issues) {
      return std::nullopt;
    }
    unit.runs.push_back({std::move(*record), static_cast<int>(issues->size())});
  }
  return unit;
}

std::vector<std::pair<QString, std::vector<RevisionSummary>>> stationSummaries(
    const LotReportInput& lot) {
  // Every station of the lot has its line, even one whose runs were all
  // left out.
  QMap<QString, RunPointers> stations;
  for (const TestRecord& run : lot.runs) {
    // The lookup alone inserts an empty list; the map keeps the stations sorted.
    stations[run.station];
  }
  for (const TestRecord* run : selectLotRuns(lot).counted) {
    stations[run->station].push_back(run);
  }
  std::vector<std::pair<QString, std::vector<RevisionSummary>>> summaries;
  for (auto at = stations.cbegin(); at != stations.cend(); ++at) {
    summaries.emplace_back(at.key(), summarizeByRevision(*at, lot.testedBefore));
  }
  return summaries;
}

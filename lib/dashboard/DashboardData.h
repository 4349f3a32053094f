// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the dashboard's pages show, read from the results store: a lot over
// a period with its last runs, and a unit with every run of its serial.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

#include "LotRuns.h"
#include "ResultsStore.h"

// The runs the line page lists, newest first.
constexpr std::size_t kLastRuns = 25;
// A unit's runs the unit page shows, newest first: a serial retested more
// often than this is a case for `dulo517ctl results`.
constexpr std::size_t kUnitRuns = 50;

struct LineView {
  LotReportInput lot;
  // "sqlite:/path" or "postgresql://user@host/db": never a password.
  QString store;
};

struct UnitRun {
  TestRecord record;
  // How many certificates of the run have been issued.
  int issues = 0;
};

struct UnitView {
  QString serial;
  // Newest first, at most kUnitRuns.
  std::vector<UnitRun> runs;
  // All the serial's runs, when there are more than those shown.
  std::size_t allRuns = 0;
};

// None when the store cannot be read (lastError() says).
std::optional<LineView> readLine(ResultsStore& store, const LotQuery& query, int64_t nowMs);
std::optional<UnitView> readUnit(ResultsStore& store, const QString& serial);

// The lot's figures per station, each as `results summary --station`
// gives them, in station order.
std::vector<std::pair<QString, std::vector<RevisionSummary>>> stationSummaries(
    const LotReportInput& lot);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Which runs a listing or an export takes, and what a listing shows of each.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "TestRecord.h"

struct RunFilter {
  // Each is left out when empty or none. Times are UTC epoch milliseconds,
  // since inclusive, until exclusive.
  QString serial;
  std::optional<int64_t> sinceMs;
  std::optional<int64_t> untilMs;
  std::optional<Outcome> outcome;
  QString planName;
  QString station{};
  QString workOrder{};
  // Any of these serials, for a look-up of many at once.
  QStringList serials{};
};

// One run, without its steps and measurements.
struct RunSummary {
  QString runId;
  QString serial;
  PlanIdentity plan;
  QString station;
  QString operatorName;
  // Empty: none.
  QString workOrder;
  bool simulated = false;
  // Asked for as an engineering run (isEngineeringRun).
  bool engineering = false;
  int64_t startedMs = 0;
  int64_t endedMs = 0;
  // None: the run never finished (killed, power cut).
  std::optional<Outcome> outcome;
  QString reason;
};

// One measurement of a run, a line of the export; or one point of a sweep,
// whose name and step the measurement then carries, with the point's DAC
// code and mean as its value.
struct MeasurementRow {
  RunSummary run;
  MeasurementRecord measurement;
  // A sweep point's row: the point, and its place in the sweep from 0.
  std::optional<SweepPoint> point{};
  int pointIndex = 0;
};

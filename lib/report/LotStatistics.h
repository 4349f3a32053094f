// What a lot of units did, from their runs: the units tested, the
// first-pass and final yields, the runs that gave no verdict (ERROR, ABORTED,
// never finished) counted apart and not as attempts, a Pareto of the first
// measurement each failed attempt failed, and each measurement's count,
// mean, standard deviation, extremes and Cpk against its limits.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "TestRecord.h"

// One run of the lot, with its measurements in the run's order.
struct LotRun {
  QString serial;
  int64_t startedMs = 0;
  // None: the run never finished.
  std::optional<Outcome> outcome;
  bool engineering = false;
  bool simulated = false;
  std::vector<MeasurementRecord> measurements;
};

struct ParetoEntry {
  QString measurement;
  int failures = 0;
};

struct MeasurementSpread {
  QString name;
  QString unit;
  // Of the latest attempt that had the measurement.
  std::optional<double> low;
  std::optional<double> high;
  // Of the values the attempts gave.
  int count = 0;
  double mean = 0;
  // The sample's (n - 1); none below two values.
  std::optional<double> standardDeviation;
  double minimum = 0;
  double maximum = 0;
  // min(high - mean, mean - low) / 3 sd, of the limits there are; none
  // without limits or spread, or for a yes or no (both limits the same).
  std::optional<double> cpk;
};

struct LotStatistics {
  // Runs left out: of unapproved plans, of the simulated module (each
  // counted once, as engineering when it is both).
  int leftOutEngineering = 0;
  int leftOutSimulated = 0;
  // Runs with a verdict, PASS or FAIL: the attempts.
  int attempts = 0;
  int errorRuns = 0;
  int abortedRuns = 0;
  int incompleteRuns = 0;
  // Serials with at least one attempt; those whose first attempt passed,
  // and those whose last one did.
  int units = 0;
  int firstPassUnits = 0;
  int finalPassUnits = 0;
  // Most first failures first.
  std::vector<ParetoEntry> pareto;
  // In the order the measurements first appear.
  std::vector<MeasurementSpread> measurements;

  // Shares of the units, 0 to 1; none without units.
  std::optional<double> firstPassYield() const;
  std::optional<double> finalYield() const;
};

// `runs` in any order. Engineering and simulated runs count only when
// asked for.
LotStatistics lotStatistics(const std::vector<LotRun>& runs, bool includeEngineering,
                            bool includeSimulated);

// What a quality engineer reads off a lot: how many units were tested, how
// many passed at the first try and in the end, what failed first most often,
// and each measurement's spread against its limits. Worked out from the
// records alone, whichever store they came from.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "TestRecord.h"

struct MeasurementSpread {
  QString name;
  QString unit;
  // The limits of the latest run that had the measurement.
  std::optional<double> low;
  std::optional<double> high;
  // Over the verdicts' runs whose measurement has a value.
  int64_t count = 0;
  double mean = 0;
  // Sample standard deviation (n - 1); none below two values.
  std::optional<double> standardDeviation;
  double minimum = 0;
  double maximum = 0;
  // The nearer limit's distance from the mean in units of three standard
  // deviations; one-sided with one limit, none without limits or spread.
  std::optional<double> cpk;
};

struct FailureCount {
  QString measurement;
  int64_t runs = 0;
};

struct LotSummary {
  // Serial numbers with at least one PASS or FAIL run.
  int64_t units = 0;
  // Runs that gave a verdict on the unit (PASS or FAIL): the attempts.
  int64_t attempts = 0;
  // Units whose first attempt passed, and whose last attempt passed.
  int64_t firstPassUnits = 0;
  int64_t finalPassUnits = 0;
  // Runs that said nothing of the unit, counted apart.
  int64_t errorRuns = 0;
  int64_t abortedRuns = 0;
  int64_t incompleteRuns = 0;
  // Each FAIL run's first failing measurement, most frequent first.
  std::vector<FailureCount> firstFailures;
  // In the order the measurements first appear.
  std::vector<MeasurementSpread> spreads;

  // Fractions from 0 to 1; none without units.
  std::optional<double> firstPassYield() const;
  std::optional<double> finalYield() const;
};

// In any order; a unit's runs are ordered by their start.
LotSummary summarizeLot(const std::vector<TestRecord>& records);

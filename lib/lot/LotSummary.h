// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What a quality engineer reads off a lot: how many units were tested, how
// many passed at the first try and in the end, what failed first most often,
// and each measurement's spread against its limits. Worked out from the
// records alone, whichever store they came from.
//
// One definition of yield for every figure the program shows. A unit belongs
// to the period of its first run ever; a unit tested before the period and
// run again in it is a retest, reported apart and left out of the period's
// yields. A run's verdict on the unit is PASS or FAIL, and a run stopped
// (ABORTED) after a measurement failed is that FAIL; ERROR runs, other
// ABORTED runs and runs that never finished say nothing of the unit. A unit
// passed at the first pass when its first run's verdict is PASS, and in the
// end when its last verdict is PASS; a unit of the period with no verdict at
// all counts among the units, is no pass, and is listed by serial.
//
// The mean cycle time is what a line lead times at a station with a
// stopwatch: from one run's start to the next run's start at the same
// station, so that loading, unloading and the operator's own time are in it,
// over every run of the period (retests, ERROR and ABORTED runs took the
// station's time too). A gap longer than kCycleBreakMs is a break or an
// interruption, not a cycle, and is left out; the period's last run has no
// next start and gives none.
#pragma once

#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "TestRecord.h"

// Below this many units a Cpk says more about the sample than about the
// process: its own uncertainty is then some ±30 % or worse, enough to turn a
// capable process into an incapable one on paper.
constexpr int64_t kCpkMinimumUnits = 10;

// Longer than any unit's test with its handling: a gap as long is a pause.
constexpr int64_t kCycleBreakMs = int64_t{10} * 60 * 1000;

struct MeasurementSpread {
  QString name;
  QString unit;
  // The limits of the latest run that had the measurement.
  std::optional<double> low;
  std::optional<double> high;
  // Over each unit's first run with a PASS or FAIL, those with a value: the
  // Cpk's n.
  int64_t count = 0;
  // Those runs whose measurement failed without a value (no signal).
  int64_t withoutValue = 0;
  double mean = 0;
  // Sample standard deviation (n - 1); none below two values.
  std::optional<double> standardDeviation;
  double minimum = 0;
  double maximum = 0;
  // The nearer limit's distance from the mean in units of three standard
  // deviations; one-sided with one limit; none without spread or below
  // kCpkMinimumUnits values.
  std::optional<double> cpk;
};

struct FailureCount {
  QString measurement;
  int64_t runs = 0;
};

// A unit first tested before the period and run again in it.
struct Retest {
  QString serial;
  // Its last verdict in the period; none when its runs gave none.
  std::optional<Outcome> verdict;
};

struct LotSummary {
  // Serial numbers whose first run ever is in the period.
  int64_t units = 0;
  // The period's units' runs with a verdict (PASS, FAIL, ABORTED after a
  // failure): the attempts.
  int64_t attempts = 0;
  // Units whose first run's verdict is PASS, and whose last verdict is PASS.
  int64_t firstPassUnits = 0;
  int64_t finalPassUnits = 0;
  // The period's units without any verdict, in serial order.
  QStringList noVerdictSerials;
  // Runs that said nothing of the unit, counted apart (retests' included).
  int64_t errorRuns = 0;
  int64_t abortedRuns = 0;
  int64_t incompleteRuns = 0;
  // In serial order.
  std::vector<Retest> retests;
  // The cycles counted, and their mean in seconds; none without a cycle.
  int64_t cycles = 0;
  std::optional<double> meanCycleSeconds;
  // Each attempt's first failing measurement, most frequent first.
  std::vector<FailureCount> firstFailures;
  // The judged numeric measurements with a limit, in the order they first
  // appear: no yes/no flags, control bytes or values kept without a verdict.
  std::vector<MeasurementSpread> spreads;

  // Fractions from 0 to 1; none without units.
  std::optional<double> firstPassYield() const;
  std::optional<double> finalYield() const;
};

// A lot's figures under one revision of its plan: never pooled across
// revisions, whose limits may differ.
struct RevisionSummary {
  // Name, version and SHA-256; the rest as the latest run had it.
  PlanIdentity plan;
  LotSummary lot;
};

// The run's verdict on its unit, as above; none when it gave none.
std::optional<Outcome> verdictOf(const TestRecord& run);
// "PASS", "FAIL", or "NO VERDICT".
QString verdictName(const std::optional<Outcome>& verdict);

// Runs pointed at, as a lot's views choose them from one lot without
// copying its measurements.
using RunPointers = std::vector<const TestRecord*>;

// `records`, the period's runs, in any order; a unit's runs are ordered by
// their start. `testedBefore`: the serials run before the period began.
LotSummary summarizeLot(const std::vector<TestRecord>& records, const QSet<QString>& testedBefore);

// The same per plan revision (name, version and SHA-256), in the order each
// first ran. A unit belongs to the revision of its first run: under a later
// revision it is a retest of a unit tested before.
std::vector<RevisionSummary> summarizeByRevision(const std::vector<TestRecord>& records,
                                                 const QSet<QString>& testedBefore);
std::vector<RevisionSummary> summarizeByRevision(const RunPointers& records,
                                                 const QSet<QString>& testedBefore);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LotSummary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

MeasurementRecord measured(const QString& name, std::optional<double> value,
                           std::optional<Outcome> outcome, std::optional<double> low,
                           std::optional<double> high) {
  MeasurementRecord m;
  m.name = name;
  m.unit = QStringLiteral("Hz");
  m.value = value;
  m.low = low;
  m.high = high;
  m.outcome = outcome;
  return m;
}

// A sweep's yes/no flag and a control byte: judged, yet no quantity.
std::vector<MeasurementRecord> flags() {
  MeasurementRecord flag = measured("s.monotonic", 1, Outcome::Pass, 1, std::nullopt);
  flag.unit.clear();
  MeasurementRecord control = measured("ctrl", 3, Outcome::Pass, std::nullopt, std::nullopt);
  control.unit.clear();
  control.expected = {3};
  return {flag, control, measured("kept", 5, std::nullopt, 0, 10)};
}

TestRecord run(const QString& serial, int64_t started, std::optional<Outcome> outcome,
               std::vector<MeasurementRecord> measurements = {}) {
  TestRecord record;
  record.serial = serial;
  record.startedMs = started;
  record.outcome = outcome;
  record.measurements = std::move(measurements);
  for (const MeasurementRecord& flag : flags()) {
    record.measurements.push_back(flag);
  }
  return record;
}

const auto kPass = Outcome::Pass;
const auto kFail = Outcome::Fail;

// A small lot worked out by hand, given out of order as a store may. R was
// tested before the period. A fails at f, then passes; B passes; C's bench
// fails, then C fails at f without a value and at g; D is stopped before
// anything failed and then never finishes; E's bench fails; K is stopped
// after g failed; R, retested, fails at f and then passes.
std::vector<TestRecord> smallLot() {
  return {
      run("B", 3, kPass, {measured("f", 14, kPass, 0, 20), measured("g", 3, kPass, {}, 5)}),
      run("A", 1, kFail, {measured("f", 25, kFail, 0, 20), measured("g", 1, kPass, {}, 5)}),
      run("A", 2, kPass, {measured("f", 12, kPass, 0, 20), measured("g", 2, kPass, {}, 5)}),
      run("C", 7, Outcome::Error),
      run("C", 8, kFail, {measured("f", {}, kFail, 0, 20), measured("g", 7, kFail, {}, 5)}),
      run("D", 9, Outcome::Aborted, {measured("f", 11, kPass, 0, 20)}),
      run("D", 10, std::nullopt),
      run("E", 4, Outcome::Error),
      run("K", 5, Outcome::Aborted,
          {measured("f", 13, kPass, 0, 20), measured("g", 9, kFail, {}, 5)}),
      run("R", 6, kFail, {measured("f", 30, kFail, 0, 20), measured("g", 2, kPass, {}, 5)}),
      run("R", 11, kPass, {measured("f", 10, kPass, 0, 20), measured("g", 2, kPass, {}, 5)}),
  };
}

const QSet<QString> kTestedBefore{QStringLiteral("R")};

TEST(LotSummaryTest, CountsEachUnitOfThePeriodOnceByItsVerdicts) {
  const LotSummary summary = summarizeLot(smallLot(), kTestedBefore);
  EXPECT_EQ(summary.units, 6);           // A, B, C, D, E, K; R is a retest
  EXPECT_EQ(summary.attempts, 5);        // A's two, B's, C's FAIL, K's ABORTED after g failed
  EXPECT_EQ(summary.firstPassUnits, 1);  // B
  EXPECT_EQ(summary.finalPassUnits, 2);  // A, B
  EXPECT_EQ(summary.noVerdictSerials, QStringList({"D", "E"}));
  EXPECT_EQ(summary.errorRuns, 2);
  EXPECT_EQ(summary.abortedRuns, 1);  // D's; K's is a FAIL
  EXPECT_EQ(summary.incompleteRuns, 1);
  EXPECT_DOUBLE_EQ(*summary.firstPassYield(), 1.0 / 6);
  EXPECT_DOUBLE_EQ(*summary.finalYield(), 2.0 / 6);
  ASSERT_EQ(summary.retests.size(), 1U);
  EXPECT_EQ(summary.retests[0].serial, "R");
  EXPECT_EQ(summary.retests[0].verdict, kPass);
}

// A period holding only retests has no units of its own, so no yield.
TEST(LotSummaryTest, RetestsAloneGiveNoYield) {
  const LotSummary summary = summarizeLot(smallLot(), {"A", "B", "C", "D", "E", "K", "R"});
  EXPECT_EQ(summary.units, 0);
  EXPECT_FALSE(summary.firstPassYield());
  EXPECT_FALSE(summary.finalYield());
  EXPECT_EQ(summary.retests.size(), 7U);
  EXPECT_EQ(summary.retests[3].verdict, std::nullopt);  // D
}

TEST(LotSummaryTest, RanksTheFirstFailingMeasurementOfEachAttempt) {
  const LotSummary summary = summarizeLot(smallLot(), kTestedBefore);
  ASSERT_EQ(summary.firstFailures.size(), 2U);
  EXPECT_EQ(summary.firstFailures[0].measurement, "f");  // A's first run and C's; not R's
  EXPECT_EQ(summary.firstFailures[0].runs, 2);
  EXPECT_EQ(summary.firstFailures[1].measurement, "g");  // K's, stopped after it
  EXPECT_EQ(summary.firstFailures[1].runs, 1);
}

// Over each unit's first PASS or FAIL run only: A's 25, B's 14, C's none;
// not A's retest, D's or K's stopped runs, nor R's. No flags or kept values.
// Start to next start at each station, given out of order: a retest and an
// ERROR run took the station's time too; a gap longer than a pause is none.
TEST(LotSummaryTest, CyclesRunFromStartToNextStartAtEachStation) {
  constexpr int64_t kSecond = 1000;
  const auto at = [](const QString& station, int64_t startedMs, const QString& serial) {
    TestRecord record = run(serial, startedMs, kPass);
    record.station = station;
    return record;
  };
  const int64_t afterPause = 150 * kSecond + kCycleBreakMs + 1;
  TestRecord error = at("s1", 150 * kSecond, "E");
  error.outcome = Outcome::Error;
  const LotSummary summary =
      summarizeLot({at("s1", 60 * kSecond, "B"), at("s2", 50 * kSecond, "X"), at("s1", 0, "A"),
                    at("s1", afterPause + 30 * kSecond, "D"), error, at("s1", afterPause, "C"),
                    at("s2", 10 * kSecond, "R")},
                   kTestedBefore);
  EXPECT_EQ(summary.cycles, 4);  // s1: 60 s, 90 s, 30 s; s2: 40 s
  ASSERT_TRUE(summary.meanCycleSeconds);
  EXPECT_DOUBLE_EQ(*summary.meanCycleSeconds, 55);

  EXPECT_FALSE(summarizeLot({at("s1", 0, "A"), at("s2", kSecond, "B")}, {}).meanCycleSeconds);
}

TEST(LotSummaryTest, SpreadOverEachUnitsFirstCompleteRun) {
  const LotSummary summary = summarizeLot(smallLot(), kTestedBefore);
  ASSERT_EQ(summary.spreads.size(), 2U);
  const MeasurementSpread& f = summary.spreads[0];
  EXPECT_EQ(f.name, "f");
  EXPECT_EQ(f.count, 2);
  EXPECT_EQ(f.withoutValue, 1);  // C's
  EXPECT_DOUBLE_EQ(f.mean, 19.5);
  EXPECT_EQ(f.minimum, 14);
  EXPECT_EQ(f.maximum, 25);
  EXPECT_FALSE(f.cpk);  // too few units
  const MeasurementSpread& g = summary.spreads[1];
  EXPECT_EQ(g.count, 3);  // 1, 3, 7
  EXPECT_EQ(g.withoutValue, 0);
  EXPECT_DOUBLE_EQ(g.mean, 11.0 / 3);
}

// Units 0..n-1 read 10, 11, ... against 0..30, each retested far off; the
// retests must not move the Cpk, and below the minimum there is none.
TEST(LotSummaryTest, CpkFromTheMinimumNumberOfUnitsOn) {
  struct Case {
    int units;
    bool hasCpk;
  };
  for (const Case c : {Case{static_cast<int>(kCpkMinimumUnits) - 1, false},
                       Case{static_cast<int>(kCpkMinimumUnits), true}}) {
    std::vector<TestRecord> lot;
    double sum = 0;
    for (int i = 0; i < c.units; ++i) {
      const QString serial = QString::number(i);
      const int64_t first = int64_t{2} * i;
      lot.push_back(run(serial, first, kPass, {measured("f", 10 + i, kPass, 0, 30)}));
      lot.push_back(run(serial, first + 1, kPass, {measured("f", 29, kPass, 0, 30)}));
      sum += 10 + i;
    }
    const LotSummary summary = summarizeLot(lot, {});
    ASSERT_EQ(summary.spreads.size(), 1U);
    const MeasurementSpread& f = summary.spreads[0];
    EXPECT_EQ(f.count, c.units);
    ASSERT_EQ(f.cpk.has_value(), c.hasCpk) << c.units;
    if (c.hasCpk) {
      const double mean = sum / c.units;
      double squares = 0;
      for (int i = 0; i < c.units; ++i) {
        squares += (10 + i - mean) * (10 + i - mean);
      }
      const double deviation = std::sqrt(squares / (c.units - 1));
      EXPECT_NEAR(*f.cpk, std::min(30 - mean, mean) / (3 * deviation), 1e-12);
    }
  }
}

TEST(LotSummaryTest, NoCpkWithoutSpread) {
  std::vector<TestRecord> lot;
  lot.reserve(kCpkMinimumUnits);
  for (int i = 0; i < kCpkMinimumUnits; ++i) {
    lot.push_back(run(QString::number(i), i, kPass, {measured("flat", 5, kPass, 0, 10)}));
  }
  const LotSummary summary = summarizeLot(lot, {});
  EXPECT_EQ(*summary.spreads[0].standardDeviation, 0);
  EXPECT_FALSE(summary.spreads[0].cpk);
}

}  // namespace

namespace {

TestRecord underPlan(const char* version, const QString& serial, int64_t started, Outcome outcome,
                     double value, double high) {
  TestRecord record = run(serial, started, outcome, {measured("f", value, outcome, 0, high)});
  record.plan.name = QStringLiteral("production");
  record.plan.version = QLatin1String(version);
  record.plan.sha256 = QLatin1String(version) + QStringLiteral("-hash");
  return record;
}

// X fails under 1.0 and passes under 1.1, whose limit is wider; Z passes
// under 1.0, Y under 1.1. Each revision keeps its own units and limits, and
// X under 1.1 is a retest of a unit tested before.
TEST(LotSummaryTest, EachPlanRevisionApart) {
  const std::vector<RevisionSummary> revisions = summarizeByRevision(
      {
          underPlan("1.1", "Y", 4, kPass, 24, 30),
          underPlan("1.0", "X", 1, kFail, 25, 20),
          underPlan("1.0", "Z", 2, kPass, 12, 20),
          underPlan("1.1", "X", 3, kPass, 25, 30),
      },
      {});
  ASSERT_EQ(revisions.size(), 2U);
  EXPECT_EQ(revisions[0].plan.sha256, "1.0-hash");
  EXPECT_EQ(revisions[0].lot.units, 2);
  EXPECT_EQ(revisions[0].lot.firstPassUnits, 1);
  EXPECT_EQ(revisions[0].lot.finalPassUnits, 1);
  EXPECT_EQ(*revisions[0].lot.spreads[0].high, 20);
  EXPECT_EQ(revisions[0].lot.spreads[0].count, 2);
  EXPECT_EQ(revisions[1].plan.version, "1.1");
  EXPECT_EQ(revisions[1].lot.units, 1);
  EXPECT_EQ(revisions[1].lot.firstPassUnits, 1);
  ASSERT_EQ(revisions[1].lot.retests.size(), 1U);
  EXPECT_EQ(revisions[1].lot.retests[0].serial, "X");
  EXPECT_EQ(*revisions[1].lot.spreads[0].high, 30);
  EXPECT_EQ(revisions[1].lot.spreads[0].count, 1);
}

}  // namespace

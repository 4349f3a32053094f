#include "LotSummary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

MeasurementRecord measured(const QString& name, std::optional<double> value, Outcome outcome,
                           std::optional<double> low, std::optional<double> high) {
  MeasurementRecord m;
  m.name = name;
  m.unit = QStringLiteral("Hz");
  m.value = value;
  m.low = low;
  m.high = high;
  m.outcome = outcome;
  return m;
}

TestRecord run(const QString& serial, int64_t started, std::optional<Outcome> outcome,
               std::vector<MeasurementRecord> measurements = {}) {
  TestRecord record;
  record.serial = serial;
  record.startedMs = started;
  record.outcome = outcome;
  record.measurements = std::move(measurements);
  return record;
}

// A small lot worked out by hand. A fails then passes; B passes; C's bench
// fails, then C fails at g; D is stopped; E never finished; F fails at f,
// which has no value, and at g. Given out of order, as a store may.
std::vector<TestRecord> smallLot() {
  const auto pass = Outcome::Pass;
  const auto fail = Outcome::Fail;
  return {
      run("B", 3, pass, {measured("f", 14, pass, 0, 20), measured("g", 3, pass, {}, 5)}),
      run("A", 1, fail, {measured("f", 10, fail, 1, 30), measured("g", 1, pass, {}, 5)}),
      run("A", 2, pass, {measured("f", 12, pass, 0, 20), measured("g", 2, pass, {}, 5)}),
      run("C", 4, Outcome::Error),
      run("C", 5, fail, {measured("f", 16, pass, 0, 20), measured("g", 7, fail, {}, 5)}),
      run("D", 6, Outcome::Aborted),
      run("E", 8, std::nullopt),
      run("F", 7, fail, {measured("f", {}, fail, 0, 20), measured("g", 8, fail, {}, 5)}),
  };
}

TEST(LotSummaryTest, CountsUnitsAndYieldsFromVerdictRunsOnly) {
  const LotSummary summary = summarizeLot(smallLot());
  EXPECT_EQ(summary.units, 4);  // A, B, C, F
  EXPECT_EQ(summary.attempts, 5);
  EXPECT_EQ(summary.firstPassUnits, 1);  // B
  EXPECT_EQ(summary.finalPassUnits, 2);  // A, B
  EXPECT_EQ(summary.errorRuns, 1);
  EXPECT_EQ(summary.abortedRuns, 1);
  EXPECT_EQ(summary.incompleteRuns, 1);
  EXPECT_DOUBLE_EQ(*summary.firstPassYield(), 0.25);
  EXPECT_DOUBLE_EQ(*summary.finalYield(), 0.5);
}

TEST(LotSummaryTest, RanksFirstFailingMeasurements) {
  const LotSummary summary = summarizeLot(smallLot());
  ASSERT_EQ(summary.firstFailures.size(), 2U);
  EXPECT_EQ(summary.firstFailures[0].measurement, "f");  // A's first run and F's
  EXPECT_EQ(summary.firstFailures[0].runs, 2);
  EXPECT_EQ(summary.firstFailures[1].measurement, "g");  // C's
  EXPECT_EQ(summary.firstFailures[1].runs, 1);
}

TEST(LotSummaryTest, SpreadAndCpkAgainstTheLatestLimits) {
  const LotSummary summary = summarizeLot(smallLot());
  ASSERT_EQ(summary.spreads.size(), 2U);

  // f: 10, 12, 14, 16 (F's has no value); limits 0..20 from the latest run.
  const MeasurementSpread& f = summary.spreads[0];
  EXPECT_EQ(f.name, "f");
  EXPECT_EQ(f.count, 4);
  EXPECT_DOUBLE_EQ(f.mean, 13);
  EXPECT_NEAR(*f.standardDeviation, std::sqrt(20.0 / 3), 1e-12);
  EXPECT_EQ(f.minimum, 10);
  EXPECT_EQ(f.maximum, 16);
  EXPECT_EQ(*f.low, 0);
  EXPECT_EQ(*f.high, 20);
  EXPECT_NEAR(*f.cpk, 7 / (3 * std::sqrt(20.0 / 3)), 1e-12);

  // g: 1, 2, 3, 7, 8 against an upper limit of 5 alone.
  const MeasurementSpread& g = summary.spreads[1];
  EXPECT_EQ(g.count, 5);
  EXPECT_DOUBLE_EQ(g.mean, 4.2);
  EXPECT_NEAR(*g.standardDeviation, std::sqrt(38.8 / 4), 1e-12);
  EXPECT_FALSE(g.low);
  EXPECT_NEAR(*g.cpk, 0.8 / (3 * std::sqrt(38.8 / 4)), 1e-12);
}

TEST(LotSummaryTest, NoCpkWithoutLimitsOrSpread) {
  const auto pass = Outcome::Pass;
  const LotSummary summary = summarizeLot({
      run("A", 1, pass, {measured("open", 5, pass, {}, {}), measured("flat", 5, pass, 0, 10)}),
      run("B", 2, pass, {measured("open", 6, pass, {}, {}), measured("flat", 5, pass, 0, 10)}),
  });
  EXPECT_FALSE(summary.spreads[0].cpk);
  EXPECT_FALSE(summary.spreads[1].cpk);
  EXPECT_EQ(*summary.spreads[1].standardDeviation, 0);
}

TEST(LotSummaryTest, AnEmptyLotHasNoYield) {
  const LotSummary summary = summarizeLot({run("A", 1, Outcome::Error)});
  EXPECT_EQ(summary.units, 0);
  EXPECT_FALSE(summary.firstPassYield());
  EXPECT_FALSE(summary.finalYield());
}

}  // namespace

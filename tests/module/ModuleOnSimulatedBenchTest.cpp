// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The module's operations on the simulated driver, in real time: the
// measurement against the simulated counter chip and converter, and what the
// address search does to the counters' byte pointers.
#include <gtest/gtest.h>

#include "Dulo517Module.h"
#include "SimulatedBench.h"

namespace {

constexpr double kConverterHertz = 2000;
// One converter period of 500 us is 50 reference counts of 10 us.
constexpr int kCountsPerPeriod = 50;

class ModuleOnSimulatedBenchTest : public testing::Test {
 protected:
  void SetUp() override { simulatedBench().module().setConverterHertz(kConverterHertz); }

  const MillisecondClock clock = steadyMilliseconds;
  Dulo517Module module{simulatedBench().module().baseAddress(), clock};
};

// The gate spans whole converter periods; the reference count gets within one
// count of their length.
testing::AssertionResult measuresTrue(const std::optional<Measurement>& reading) {
  const Measurement& measurement = reading.value();
  const int expected = measurement.converterCount * kCountsPerPeriod;
  if (measurement.converterCount >= 100 && std::abs(measurement.referenceCount - expected) <= 1) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << measurement.referenceCount << " reference counts for "
                                     << measurement.converterCount << " converter pulses";
}

TEST_F(ModuleOnSimulatedBenchTest, MeasuresWholeConverterPeriods) {
  module.setUpCounters();
  for (int tick = 0; tick < 3; ++tick) {
    EXPECT_TRUE(measuresTrue(module.measure()));
  }
}

// A search reads each counter once, which leaves its byte pointer on the high
// byte: the next measurements read each count with its bytes swapped until
// the counters are set up again.
TEST_F(ModuleOnSimulatedBenchTest, AddressSearchUnsettlesTheCountersUntilTheyAreSetUpAgain) {
  module.setUpCounters();
  ASSERT_TRUE(measuresTrue(module.measure()));
  findModuleAddresses();
  EXPECT_FALSE(measuresTrue(module.measure()));
  EXPECT_FALSE(measuresTrue(module.measure()));
  module.setUpCounters();
  EXPECT_TRUE(measuresTrue(module.measure()));
}

// A 600 ms gate at 2 kHz holds about 60,000 reference counts: eleven times
// the 55 ms gate's resolution, and still within one count of the truth.
TEST_F(ModuleOnSimulatedBenchTest, LongGateReadsElevenTimesFiner) {
  Dulo517Module sleeping(simulatedBench().module().baseAddress(), clock, sleepingPacing());
  sleeping.setUpCounters();
  // A wait that a busy machine held past 655 ms runs the reference counter
  // round: such a reading must be over range. Every other holds at least
  // the 600 ms asked for, in whole periods.
  int trusted = 0;
  for (int tick = 0; tick < 3; ++tick) {
    const std::optional<Measurement> reading = sleeping.measure(600);
    if (reading.value().overRange) {
      continue;
    }
    ++trusted;
    ASSERT_TRUE(measuresTrue(reading));
    EXPECT_GE(reading->referenceCount, 60000);
    ASSERT_TRUE(reading->trustedTiming());
    const double reference = reading->referenceCount;
    EXPECT_DOUBLE_EQ(reading->trustedTiming()->resolutionHertz,
                     reading->converterCount * 100000.0 / (reference * reference));
    EXPECT_LE(reading->trustedTiming()->resolutionHertz, 2000.0 / 60000);
  }
  EXPECT_GT(trusted, 0);
}

// At 1 MHz the converter counter fills first: the gate chosen from a 55 ms
// reading never runs it round, so its count matches the reference count.
TEST_F(ModuleOnSimulatedBenchTest, ChosenGateAtOneMegahertzKeepsTheConverterCounterInRange) {
  constexpr double kHertz = 1'000'000;
  simulatedBench().module().setConverterHertz(kHertz);
  Dulo517Module sleeping(simulatedBench().module().baseAddress(), clock, sleepingPacing());
  sleeping.setUpCounters();
  const int64_t gate = longestGateFor(sleeping.measure().value()).value();
  EXPECT_GT(gate, kDefaultGateMilliseconds);
  // A busy machine may hold a gate open past the margin; the known
  // frequency puts back the counter's run round. Every reading is true.
  for (int tick = 0; tick < 5; ++tick) {
    const Measurement reading = sleeping.measure(gate).value();
    const uint32_t pulses = converterPulses(reading, kHertz).value();
    EXPECT_GT(pulses, 55000);
    EXPECT_NEAR(pulses, reading.referenceCount * kHertz / 100000, 10);
  }
}

// Below about 1.53 Hz one converter period outlasts the reference counter's
// 655.35 ms: its count runs round, and a reading must not pass for a true
// one. At 2 Hz a period still fits and reads true.
TEST_F(ModuleOnSimulatedBenchTest, SlowestConvertersReadTrueOrOverRange) {
  const MillisecondClock clock = steadyMilliseconds;
  Dulo517Module slow(simulatedBench().module().baseAddress(), clock, sleepingPacing());
  simulatedBench().module().setConverterHertz(1.5);
  slow.setUpCounters();
  for (int tick = 0; tick < 3; ++tick) {
    const Measurement measurement = slow.measure().value();
    EXPECT_FALSE(measurement.trustedTiming()) << measurement.referenceCount;
    EXPECT_TRUE(measurement.overRange || measurement.timedOut);
  }
  simulatedBench().module().setConverterHertz(2);
  for (int tick = 0; tick < 2; ++tick) {
    const Measurement measurement = slow.measure().value();
    EXPECT_FALSE(measurement.overRange);
    EXPECT_FALSE(measurement.timedOut);
    EXPECT_EQ(measurement.converterCount, 1);
    EXPECT_NEAR(measurement.referenceCount, 50000, 1);
    ASSERT_TRUE(measurement.timing);
    EXPECT_NEAR(measurement.timing->frequencyHertz, 2, 0.0001);
  }
}

}  // namespace

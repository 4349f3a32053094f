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
    EXPECT_FALSE(measurement.timing) << measurement.referenceCount;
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

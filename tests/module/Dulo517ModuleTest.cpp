// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The module's operations on the recording driver, with no window: the exact
// register cycles they make, and the measurement's waits on an injected clock.
#include "Dulo517Module.h"

#include <gtest/gtest.h>

#include <deque>

#include "BusCycles.h"
#include "RecordingDriver.h"

namespace {

using recording::operations;

// A clock that moves one millisecond each time it is read, and notes how many
// port operations had been made by then.
class SteppingClock {
 public:
  MillisecondClock clock() {
    return [this] {
      m_samples.push_back({m_now, operations().size()});
      return m_now++;
    };
  }

  // The first time read once `count` port operations had been made.
  int64_t firstTimeAfter(size_t count) const {
    for (const Sample& sample : m_samples) {
      if (sample.operations >= count) {
        return sample.time;
      }
    }
    return -1;
  }

  // The last time read before port operation number `count` was made.
  int64_t lastTimeBefore(size_t count) const {
    int64_t time = -1;
    for (const Sample& sample : m_samples) {
      if (sample.operations <= count) {
        time = sample.time;
      }
    }
    return time;
  }

 private:
  struct Sample {
    int64_t time;
    size_t operations;
  };
  int64_t m_now = 1000;
  std::vector<Sample> m_samples;
};

constexpr size_t kReadCycleLength = 7;

class Dulo517ModuleTest : public testing::Test {
 protected:
  void SetUp() override { recording::reset(); }

  SteppingClock stepping;
  MillisecondClock clock = stepping.clock();
};

TEST_F(Dulo517ModuleTest, RegisterAddressesWrapPast255) {
  Dulo517Module module(255, clock);
  module.writeRegister(2, 0x5A);
  recording::scriptReads({0x41});
  EXPECT_EQ(module.readRegister(4), 0x41);
  EXPECT_EQ(operations(), BusCycles().write(1, 0x5A).read(3, 0x41).operations());
}

TEST_F(Dulo517ModuleTest, DacGoesHighBitsFirstAndModeIsOneWrite) {
  Dulo517Module module(240, clock);
  module.writeDac(0xABC);
  module.writeMode(0x05);
  EXPECT_EQ(operations(),
            BusCycles().write(241, 0x0A).write(240, 0xBC).write(242, 0x05).operations());
}

TEST_F(Dulo517ModuleTest, DacCodeClampsTheFieldsNumber) {
  const struct {
    int32_t number;
    uint16_t code;
    int32_t millivolts;
  } cases[] = {{4096, 4095, 2047}, {-5, 0, -2048}, {2048, 2048, 0}, {12, 12, -2036}};
  for (const auto& c : cases) {
    EXPECT_EQ(dacCode(c.number), c.code) << c.number;
    EXPECT_EQ(dacMillivolts(dacCode(c.number)), c.millivolts) << c.number;
  }
}

TEST_F(Dulo517ModuleTest, GateStaysOpenAtLeast55MillisecondsAndNoLonger) {
  Dulo517Module module(240, clock);
  // Offset 0 reads 40 at once: the gate has closed.
  recording::scriptReads({0, 0, 40});
  const Measurement measurement = module.measure().value();
  // The offset-2 read follows the offset-1 read.
  const size_t stop = kReadCycleLength;
  ASSERT_EQ(operations()[stop], recording::portWrite(0x378, 242));
  const int64_t opened = stepping.firstTimeAfter(stop);
  EXPECT_EQ(stepping.lastTimeBefore(stop) - opened, 55);
  // One poll, timed by the clock before and after it, then the counters:
  // no wait beyond the 55 ms.
  EXPECT_EQ(operations().size(), 7 * kReadCycleLength);
  EXPECT_EQ(stepping.lastTimeBefore(operations().size()) - opened, 57);
  EXPECT_EQ(measurement.waitMilliseconds, 55);
  EXPECT_EQ(measurement.pollMilliseconds, 1);
  EXPECT_FALSE(measurement.timedOut);
}

TEST_F(Dulo517ModuleTest, ModuleThatNeverClosesTheGateIsReadAfter1000Milliseconds) {
  Dulo517Module module(240, clock);
  const Measurement measurement = module.measure().value();

  // One poll each millisecond from the offset-2 read on: the last one
  // starts 999 ms in, and then the counters are read anyway.
  BusCycles expected;
  expected.read(241, 0xFF).read(242, 0xFF);
  for (int poll = 0; poll < 1000; ++poll) {
    expected.read(240, 0xFF);
  }
  expected.read(245, 0xFF).read(245, 0xFF).read(244, 0xFF).read(244, 0xFF);
  EXPECT_EQ(operations(), expected.operations());
  EXPECT_EQ(measurement.referenceCount, 0);
  EXPECT_EQ(measurement.converterCount, 0);
  EXPECT_FALSE(measurement.timing);
  EXPECT_TRUE(measurement.timedOut);
  EXPECT_FALSE(measurement.overRange);
  EXPECT_EQ(measurement.pollMilliseconds, 1000);
}

// The clock bounds how long the gate was open: from the offset-1 read to
// the poll that sees it closed. Counts that ran round the reference counter
// would need 655.36 ms more than they show; a bound that leaves room for
// that makes the reading over range.
TEST(MeasurementRange, CountsThatMayHaveRunRoundGiveNoTiming) {
  const struct {
    const char* name;
    int64_t millisecondsPerClockReading;
    std::deque<uint8_t> counters;  // counter 1 low, high; counter 0 low, high
    bool overRange;
    double hertz;
  } cases[] = {
      // The gate's four clock readings span 3 ms: 500 counts fit.
      {"2 kHz, 500 counts in 10 pulses", 1, {0x0B, 0xFE, 0xF5, 0xFF}, false, 2000},
      // 1050 ms bound: 1164 counts could be 66700, a 1.5 Hz period.
      {"1164 counts in 1.05 s", 350, {0x73, 0xFB, 0xFE, 0xFF}, true, 0},
      // 50000 counts could only have run round in 1155.36 ms.
      {"2 Hz, 50000 counts in 1.05 s", 350, {0xAF, 0x3C, 0xFE, 0xFF}, false, 2},
      // Right at the edge: 1052 ms with the slack allow 105200 counts.
      {"39664 counts in 1.05 s", 350, {0x0F, 0x65, 0xFE, 0xFF}, true, 0},
      {"39665 counts in 1.05 s", 350, {0x0E, 0x65, 0xFE, 0xFF}, false, 100000.0 / 39665},
  };
  for (const auto& c : cases) {
    recording::reset();
    int64_t now = 0;
    Dulo517Module module(240, [&] { return now += c.millisecondsPerClockReading; });
    std::deque<uint8_t> answers = {0, 0, 40};
    answers.insert(answers.end(), c.counters.begin(), c.counters.end());
    recording::scriptReads(answers);
    const Measurement measurement = module.measure().value();
    EXPECT_EQ(measurement.overRange, c.overRange) << c.name;
    EXPECT_EQ(measurement.timing.has_value(), !c.overRange) << c.name;
    if (measurement.timing) {
      EXPECT_NEAR(measurement.timing->frequencyHertz, c.hertz, 1e-9) << c.name;
    }
  }
}

// The gate's wait follows the gate asked for, within 1 to 655 ms; the poll's
// bound of 1000 ms counts from the wait's end whatever the gate.
TEST(MeasurementGate, WaitsTheGateAskedForAndPollsAsLongAfterIt) {
  const struct {
    int64_t gate;
    int64_t waited;
  } cases[] = {{55, 55}, {600, 600}, {1, 1}, {0, 1}, {655, 655}, {10000, 655}};
  for (const auto& c : cases) {
    recording::reset();
    int64_t now = 0;
    Dulo517Module module(240, [&] { return now += 1; });
    const Measurement measurement = module.measure(c.gate).value();
    EXPECT_EQ(measurement.waitMilliseconds, c.waited) << c.gate;
    EXPECT_EQ(measurement.pollMilliseconds, kCloseBoundMilliseconds) << c.gate;
    EXPECT_TRUE(measurement.timedOut) << c.gate;
  }
}

// A module that never closes the gate still has its counters read, and the
// window shows what they give; counts that never ended at a closing edge
// stand for no frequency a verdict may use.
TEST(MeasurementGate, TimedOutReadingWithCountsHasNoTrustedTiming) {
  recording::reset();
  int64_t now = 0;
  Dulo517Module module(240, [&] { return now += 10; });
  std::deque<uint8_t> answers = {0, 0};
  answers.insert(answers.end(), 100, 41);
  // 500 reference counts and 10 converter pulses.
  answers.insert(answers.end(), {0x0B, 0xFE, 0xF5, 0xFF});
  recording::scriptReads(answers);
  const Measurement measurement = module.measure().value();
  EXPECT_TRUE(measurement.timedOut);
  EXPECT_EQ(measurement.referenceCount, 500);
  EXPECT_EQ(measurement.converterCount, 10);
  EXPECT_EQ(measurement.timing->frequencyHertz, 2000);
  EXPECT_FALSE(measurement.trustedTiming());
  EXPECT_FALSE(longestGateFor(measurement));
}

// Whole counts whose ratio is a whole number of hertz give that number
// exactly, so that a limit at it holds; the resolution is one reference
// count's worth.
TEST(CountTiming, WholeRatiosAreExact) {
  const struct {
    uint16_t reference;
    uint16_t converter;
    double hertz;
    double periodMilliseconds;
  } cases[] = {{5500, 110, 2000, 0.5},
               {50000, 1, 2, 500},
               {60000, 1200, 2000, 0.5},
               {5500, 55000, 1e6, 0.001},
               {20000, 2, 10, 100},
               {40000, 20000, 50000, 0.02},
               {65535, 1, 100000.0 / 65535, 655.35}};
  for (const auto& c : cases) {
    const ConverterTiming timing = timingOfCounts(c.reference, c.converter).value();
    EXPECT_EQ(timing.frequencyHertz, c.hertz) << c.reference << "/" << c.converter;
    EXPECT_DOUBLE_EQ(timing.periodMilliseconds, c.periodMilliseconds) << c.reference;
    // One count fewer would read this much higher, to within one part in the
    // count.
    const double oneCountFewer = timingOfCounts(c.reference - 1, c.converter)->frequencyHertz;
    EXPECT_NEAR(timing.resolutionHertz, oneCountFewer - c.hertz, timing.resolutionHertz / 1000)
        << c.reference;
  }
  EXPECT_FALSE(timingOfCounts(0, 10));
  EXPECT_FALSE(timingOfCounts(500, 0));
}

TEST(CountTiming, SlowestMeasurableFrequencyFollowsTheGate) {
  // Two periods in 1055 ms; from 311 ms the reference counter's span rules.
  EXPECT_NEAR(slowestMeasurableHertz(55), 2000.0 / 1055, 1e-9);
  EXPECT_NEAR(slowestMeasurableHertz(200), 2000.0 / 1200, 1e-9);
  EXPECT_NEAR(slowestMeasurableHertz(311), 1 / 0.65535, 1e-9);
  EXPECT_NEAR(slowestMeasurableHertz(655), 1 / 0.65535, 1e-9);
}

// f x gate periods and one more fit the converter counter's 65,535.
TEST(CountTiming, HighestMeasurableFrequencyFollowsTheGate) {
  EXPECT_EQ(highestMeasurableHertz(55), kHighestConverterHertz);
  EXPECT_NEAR(highestMeasurableHertz(600), 65534 / 0.6, 1e-6);
  EXPECT_NEAR(highestMeasurableHertz(655), 65534 / 0.655, 1e-6);
}

// The chosen gate keeps both counters below their span however long the
// machine holds it past its wait, up to the hold it was chosen with, and is
// the longest that does; at a few hertz it spans as many whole periods as
// fit, one below about 3 Hz.
TEST(CountTiming, LongestGateKeepsBothCountersBelowTheirSpan) {
  const struct {
    uint16_t reference;
    uint16_t converter;
    int periods;
  } readings[] = {{5500, 55, 0},    {5500, 110, 0}, {5500, 2750, 0}, {5500, 55000, 0},
                  {5501, 54000, 0}, {50000, 1, 1},  {58824, 1, 1},   {62500, 1, 1},
                  {54054, 1, 1},    {45454, 3, 4},  {55299, 12, 14}};
  for (const double hold : {kLeastHoldSeconds, 0.006, kMostHoldSeconds}) {
    for (const auto& r : readings) {
      Measurement reading;
      reading.referenceCount = r.reference;
      reading.converterCount = r.converter;
      reading.timing = timingOfCounts(r.reference, r.converter);
      const int64_t gate = longestGateFor(reading, hold).value();
      const double hertz = reading.timing->frequencyHertz;
      const GateOpening opening = openingOf(gate, hertz, hold);
      EXPECT_TRUE(opening.countersHold) << hertz << " Hz, hold " << hold;
      EXPECT_LE(opening.longestSeconds * std::max(hertz, 100000.0), 65535) << hertz;
      EXPECT_GE(gate, 1) << hertz;
      EXPECT_LE(gate, kLongestGateMilliseconds) << hertz;
      if (r.periods > 0) {
        EXPECT_NEAR(opening.longestSeconds * hertz, r.periods, 1e-9) << hertz << ", " << hold;
      }
      // A gate 1 ms longer would no longer hold the hold, unless capped.
      if (gate < kLongestGateMilliseconds) {
        EXPECT_FALSE(openingOf(gate + 1, hertz, hold).countersHold) << hertz << ", " << hold;
      }
    }
  }
  EXPECT_FALSE(longestGateFor(Measurement{}));
}

// At 1 MHz the converter counter's 65,535 counts last 65.5 ms: each
// millisecond the machine holds a gate past its wait comes off the gate, and
// the gate the plain 55 ms one is left at the most hold.
TEST(CountTiming, GateAtOneMegahertzLeavesTheHoldBeforeTheCounterRunsRound) {
  const struct {
    double hold;
    int64_t gate;
  } cases[] = {{kLeastHoldSeconds, 62}, {0.006, 59}, {kMostHoldSeconds, 55}};
  for (const auto& c : cases) {
    EXPECT_EQ(longestGateFor(1e6, c.hold), c.gate) << c.hold;
  }
}

// How long past its wait a reading's gate stayed open: by the clock, or by
// the reference count less the period the gate may have waited for its
// closing edge, whichever says more.
TEST(GateHold, LearnsHowLongTheMachineHoldsAGatePastItsWait) {
  const struct {
    const char* name;
    uint16_t reference;
    uint16_t converter;
    int64_t waitMilliseconds;
    bool timedOut;
    double held;
  } cases[] = {
      {"1 MHz on time", 5500, 55000, 55, false, 0},
      {"1 MHz held 6 ms after the clock's last look", 6100, 61000, 55, false, 0.006},
      {"1 MHz held 6 ms by the clock", 6100, 61000, 61, false, 0.006},
      {"10 Hz: up to a period to the closing edge", 10000, 1, 55, false, 0},
      {"10 Hz, the clock 20 ms late", 10000, 1, 75, false, 0.020},
      {"timed out, the clock 4 ms late", 5500, 110, 59, true, 0.004},
  };
  for (const auto& c : cases) {
    Measurement reading;
    reading.referenceCount = c.reference;
    reading.converterCount = c.converter;
    reading.waitMilliseconds = c.waitMilliseconds;
    reading.timedOut = c.timedOut;
    reading.timing = timingOfCounts(c.reference, c.converter);
    EXPECT_NEAR(heldPastWaitSeconds(reading, 55), c.held, 1e-5) << c.name;
  }
}

// The hold's figure follows the recent readings: a machine that holds gates
// 6 ms has 6 ms; one hold of 30 ms counts, up to the most, until later
// readings put it past the 90th percentile; with none, the least.
TEST(GateHold, IsTheNinetiethPercentileOfRecentHoldsWithinItsBounds) {
  const auto heldBy = [](int64_t milliseconds) {
    Measurement reading;
    reading.waitMilliseconds = kDefaultGateMilliseconds + milliseconds;
    return reading;
  };
  GateHold hold;
  EXPECT_EQ(hold.seconds(), kLeastHoldSeconds);
  hold.learn(heldBy(1), kDefaultGateMilliseconds);
  EXPECT_EQ(hold.seconds(), kLeastHoldSeconds);
  hold.learn(heldBy(6), kDefaultGateMilliseconds);
  EXPECT_NEAR(hold.seconds(), 0.006, 1e-9);
  hold.learn(heldBy(30), kDefaultGateMilliseconds);
  EXPECT_EQ(hold.seconds(), kMostHoldSeconds);
  for (int reading = 0; reading < 7; ++reading) {
    hold.learn(heldBy(6), kDefaultGateMilliseconds);
  }
  // Ten holds: the 30 ms one is the largest, past the ninth.
  EXPECT_NEAR(hold.seconds(), 0.006, 1e-9);
  // Twenty more of 4 ms: the 30 ms one has left the recent readings.
  for (int reading = 0; reading < 20; ++reading) {
    hold.learn(heldBy(4), kDefaultGateMilliseconds);
  }
  EXPECT_NEAR(hold.seconds(), 0.004, 1e-9);
}

// A late wake-up can hold a 55 ms gate open past 65.5 ms, and a long gate
// at a frequency that stepped up runs the converter counter round: the counts
// alone cannot tell. The gate's open time and the converter's range leave
// one number of pulses, or the last trusted frequency picks the one near it;
// otherwise none.
TEST(CountTiming, ConverterPulsesAreOnlyWhatTheGateAndTheLastFrequencyAllow) {
  const struct {
    const char* name;
    uint16_t reference;
    uint16_t converter;
    int64_t waitMilliseconds;
    std::optional<double> knownHertz;
    std::optional<uint32_t> pulses;
  } cases[] = {
      {"1 MHz held 70 ms, known", 7000, 4465, 70, 1e6, 70000},
      {"1 MHz held 70 ms, unknown", 7000, 4464, 70, std::nullopt, std::nullopt},
      {"2 kHz held 70 ms", 7000, 140, 70, 2000.0, 140},
      {"63.8 kHz held 70 ms, known: the same counts", 7000, 4464, 70, 63771.0, 4464},
      {"1 MHz in 55 ms", 5500, 55000, 55, std::nullopt, 55000},
      {"10 Hz, one period of 100 ms in a 55 ms gate", 10000, 1, 55, std::nullopt, 1},
      {"2 kHz in a 622 ms gate", 62200, 1244, 622, 2000.0, 1244},
      {"2 kHz in a 622 ms gate, unknown", 62200, 1244, 622, std::nullopt, std::nullopt},
      {"1 MHz in a 62 ms gate", 6200, 62000, 62, 1e6, 62000},
      {"108 kHz in 609 ms after 100 kHz", 60900, 237, 609, 1e5, 65772},
      {"108 kHz in 609 ms after 100 Hz", 60900, 237, 609, 100.0, std::nullopt},
      {"60 kHz in 609 ms after 100 kHz: none near", 60900, 36540, 609, 1e5, std::nullopt},
      {"2.1 kHz in 609 ms after 2 kHz: one near", 60900, 1279, 609, 2000.0, 1279},
  };
  for (const auto& c : cases) {
    Measurement reading;
    reading.referenceCount = c.reference;
    reading.converterCount = c.converter;
    reading.waitMilliseconds = c.waitMilliseconds;
    reading.timing = timingOfCounts(c.reference, c.converter);
    EXPECT_EQ(converterPulses(reading, c.knownHertz), c.pulses) << c.name;
  }
}

// A stop asked for during a wait ends the measurement between two whole
// register cycles: the bus is left at rest, and the counters are not read.
TEST(MeasurementStop, EndsBetweenWholeCyclesWithNoReading) {
  const struct {
    const char* name;
    bool inGate;
    BusCycles expected;
  } cases[] = {
      {"in the gate's wait", true, BusCycles().read(241, 0xFF)},
      {"in the poll", false, BusCycles().read(241, 0xFF).read(242, 0xFF).read(240, 0xFF)},
  };
  for (const auto& c : cases) {
    recording::reset();
    std::atomic<bool> stop = false;
    int64_t now = 0;
    const auto askStop = [&] { stop = true; };
    const auto askStopInGate = [&](int64_t) {
      if (c.inGate) {
        askStop();
      }
    };
    const MeasurementPacing pacing{askStopInGate, askStop};
    Dulo517Module module(
        240, [&] { return now += 1; }, pacing, &stop);
    EXPECT_FALSE(module.measure()) << c.name;
    EXPECT_EQ(operations(), c.expected.operations()) << c.name;
  }
}

TEST_F(Dulo517ModuleTest, AddressSearchReadsEveryAddressButTheLast) {
  std::deque<uint8_t> answers(255, 0xFF);
  answers[16] = 43;
  answers[40] = 39;
  answers[41] = 44;
  answers[240] = 40;
  recording::scriptReads(answers);
  EXPECT_EQ(findModuleAddresses(), (std::vector<uint8_t>{16, 240}));
  BusCycles expected;
  for (int address = 0; address < 255; ++address) {
    expected.read(static_cast<uint8_t>(address), answers[address]);
  }
  EXPECT_EQ(operations(), expected.operations());
}

TEST(AddressSearchMessage, ListsEachAddressWithATrailingBlankInAtMost100Characters) {
  std::vector<uint8_t> many;
  for (int address = 100; address < 130; ++address) {
    many.push_back(static_cast<uint8_t>(address));
  }
  const struct {
    std::vector<uint8_t> addresses;
    QString message;
  } cases[] = {
      {{}, "DULO-517: module not found"},
      {{240}, "DULO-517: address: 240 "},
      {{16, 240}, "DULO-517: address: 16 240 "},
      {{0}, "DULO-517: address: 0 "},
      // 19 characters of prefix and four for each address: cut inside the 21st.
      {many,
       "DULO-517: address: 100 101 102 103 104 105 106 107 108 109 110 111 112 113 114 115 "
       "116 117 118 119 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(addressSearchMessage(c.addresses).toStdString(), c.message.toStdString());
  }
}

}  // namespace

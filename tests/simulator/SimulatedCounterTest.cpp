// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The module's counter block through the bus, on a clock the test moves: the
// tester's counter set-up, then measurements as the tester makes them.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "BenchCycles.h"
#include "SimulatedBench.h"

namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr uint8_t kBase = Dulo517Registers::kDefaultBaseAddress;
constexpr uint8_t kControlByte = kBase;
constexpr uint8_t kStart = kBase + 1;
constexpr uint8_t kStop = kBase + 2;
constexpr uint8_t kCounter0 = kBase + 4;
constexpr uint8_t kCounter1 = kBase + 5;
constexpr uint8_t kCounter2 = kBase + 6;
constexpr uint8_t kControlWord = kBase + 7;
constexpr uint16_t kFullCount = 65535;
constexpr uint8_t kIdle = Dulo517Registers::kControlIdle;
constexpr uint8_t kMeasuring = Dulo517Registers::kControlMeasuring;
constexpr nanoseconds kJustBefore(1);

// A bench on a clock the test moves; the module powers up at its 0.
struct TestBench {
  nanoseconds now{0};
  SimulatedBench bench{[this] { return now; }};
};

// The tester's counter set-up: counters 1 and 0 at 65535, counter 2 at 50.
void loadCounters(SimulatedBench& bench) {
  for (const auto& [address, value] : {std::pair<uint8_t, uint8_t>{kControlWord, 0x74},
                                       {kCounter1, 0xFF},
                                       {kCounter1, 0xFF},
                                       {kControlWord, 0xB4},
                                       {kCounter2, 0x32},
                                       {kCounter2, 0x00},
                                       {kControlWord, 0x34},
                                       {kCounter0, 0xFF},
                                       {kCounter0, 0xFF}}) {
    writeCycle(bench, address, value);
  }
}

// Loads the counters and starts a first measurement, as the tester does.
void setUpCounters(SimulatedBench& bench) {
  loadCounters(bench);
  readCycle(bench, kStart);
}

uint16_t readCounter(SimulatedBench& bench, uint8_t address) {
  const uint8_t low = readCycle(bench, address);
  return static_cast<uint16_t>(low | (readCycle(bench, address) << 8));
}

// Pulses counted in the last measurement: converter on counter 0, 10 us
// timebase on counter 1. Read counter 1 first, as the tester does.
struct Counts {
  int converter;
  int reference;
};

Counts readCounts(SimulatedBench& bench) {
  const int reference = kFullCount - readCounter(bench, kCounter1);
  const int converter = kFullCount - readCounter(bench, kCounter0);
  return {converter, reference};
}

// Polls the control byte every step until it reads idle; false if it still
// does not after a simulated minute.
bool pollUntilIdle(TestBench& t, nanoseconds step) {
  for (nanoseconds waited{0}; waited < std::chrono::minutes(1); waited += step) {
    if (readCycle(t.bench, kControlByte) == kIdle) {
      return true;
    }
    t.now += step;
  }
  return false;
}

TEST(SimulatedCounters, RegistersSitAtOffsetsFourToSevenFromTheBase) {
  for (uint8_t base : {240, 252}) {
    TestBench t;
    t.bench.module().setBaseAddress(base);
    for (int counter = 0; counter < 3; ++counter) {
      const auto address = static_cast<uint8_t>(base + 4 + counter);
      writeCycle(t.bench, static_cast<uint8_t>(base + 7),
                 static_cast<uint8_t>(counter << 6 | 0x34));
      writeCycle(t.bench, address, static_cast<uint8_t>(0x11 * counter));
      writeCycle(t.bench, address, static_cast<uint8_t>(0xA0 + counter));
    }
    for (int counter = 0; counter < 3; ++counter) {
      const auto address = static_cast<uint8_t>(base + 4 + counter);
      EXPECT_EQ(readCounter(t.bench, address), (0xA0 + counter) << 8 | 0x11 * counter) << counter;
    }
    // Offset 7 is write only and offset 3 is not decoded.
    EXPECT_EQ(readCycle(t.bench, static_cast<uint8_t>(base + 3)), 0xFF);
    EXPECT_EQ(readCycle(t.bench, static_cast<uint8_t>(base + 7)), 0xFF);
  }
}

// The tester's measurement: start, 55 ms, stop, poll until the gate has
// closed, read both counters. Counts of zero when the gate never closed.
Counts measure(TestBench& t) {
  readCycle(t.bench, kStart);
  t.now += milliseconds(55);
  readCycle(t.bench, kStop);
  if (!pollUntilIdle(t, microseconds(100))) {
    ADD_FAILURE() << "the gate did not close";
    return {};
  }
  return readCounts(t.bench);
}

TEST(SimulatedCounters, MeasurementCountsWholeConverterPeriodsAndTheGateOnTheTimebase) {
  TestBench t;
  t.now = nanoseconds(312'345);
  setUpCounters(t.bench);
  // At 2 kHz the gate opens on the edge at 0.5 ms and closes on the one at
  // 55.5 ms: 110 periods, 55 ms.
  const Counts counts = measure(t);
  EXPECT_EQ(counts.converter, 110);
  EXPECT_NEAR(counts.reference, 5500, 1);
  EXPECT_EQ(t.bench.module().lastCounterValue(0), kFullCount - counts.converter);
  EXPECT_EQ(t.bench.module().lastCounterValue(1), kFullCount - counts.reference);
  EXPECT_EQ(t.bench.module().lastCounterValue(2), std::nullopt);
}

TEST(SimulatedCounters, ReadingOffsetOneAgainRestartsTheMeasurement) {
  TestBench t;
  t.now = nanoseconds(312'345);
  setUpCounters(t.bench);
  t.now += milliseconds(30);
  const Counts counts = measure(t);
  EXPECT_EQ(counts.converter, 110);
  EXPECT_NEAR(counts.reference, 5500, 1);
}

// The same measurement, with the control byte polled `polls` times spread
// evenly over it; ends with counter 2's live count beside the two results.
struct PolledResult {
  Counts counts;
  uint16_t timebase;
};

PolledResult measurePolling(int polls) {
  TestBench t;
  const nanoseconds start(312'345);
  const nanoseconds span = milliseconds(60) + nanoseconds(77);
  t.now = start;
  setUpCounters(t.bench);
  for (int poll = 1; poll <= polls; ++poll) {
    t.now = start + span * poll / polls;
    if (poll == polls / 2) {
      readCycle(t.bench, kStop);
    }
    readCycle(t.bench, kControlByte);
  }
  return {readCounts(t.bench), readCounter(t.bench, kCounter2)};
}

TEST(SimulatedCounters, CountsFollowElapsedTimeNotHowOftenThePortIsPolled) {
  const PolledResult seldom = measurePolling(2);
  const PolledResult often = measurePolling(1000);
  EXPECT_EQ(seldom.counts.converter, often.counts.converter);
  EXPECT_EQ(seldom.counts.reference, often.counts.reference);
  EXPECT_EQ(seldom.timebase, often.timebase);
  // Asked to stop at 30.3 ms, closed on the edge at 30.5 ms.
  EXPECT_EQ(often.counts.converter, 60);
}

// The gate's course over one measurement: at each moment, optionally a
// register read, then the gate's state and the control byte.
struct Moment {
  nanoseconds at;
  std::optional<uint8_t> read;
  GateState state;
  uint8_t controlByte;
};

struct GateCourse {
  const char* name;
  double converterHertz;
  std::vector<Moment> moments;
  int converterCount;
  int referenceCount;
  // The timebase's phase against the gate can cost or gain one count.
  int referenceTolerance;
};

void PrintTo(const GateCourse& c, std::ostream* out) { *out << c.name; }

class GateCourses : public testing::TestWithParam<GateCourse> {};

TEST_P(GateCourses, MoveOnConverterEdgesAndCountBetweenThem) {
  const GateCourse& c = GetParam();
  TestBench t;
  t.bench.module().setConverterHertz(c.converterHertz);
  EXPECT_EQ(t.bench.module().converterHertz(), c.converterHertz);
  loadCounters(t.bench);
  for (const Moment& m : c.moments) {
    t.now = m.at;
    if (m.read) {
      readCycle(t.bench, *m.read);
    }
    EXPECT_EQ(t.bench.module().gateState(), m.state) << m.at.count() << " ns";
    EXPECT_EQ(readCycle(t.bench, kControlByte), m.controlByte) << m.at.count() << " ns";
  }
  const Counts counts = readCounts(t.bench);
  EXPECT_EQ(counts.converter, c.converterCount);
  EXPECT_NEAR(counts.reference, c.referenceCount, c.referenceTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Converters, GateCourses,
    testing::Values(
        GateCourse{
            "At2kHz",
            2000,
            {{nanoseconds(0), std::nullopt, GateState::Closed, kIdle},
             {microseconds(300), kStart, GateState::Armed, kMeasuring},
             {microseconds(500) - kJustBefore, std::nullopt, GateState::Armed, kMeasuring},
             {microseconds(500), std::nullopt, GateState::Open, kMeasuring},
             {microseconds(55'300), kStop, GateState::Closing, kMeasuring},
             {microseconds(55'500) - kJustBefore, std::nullopt, GateState::Closing, kMeasuring},
             {microseconds(55'500), std::nullopt, GateState::Closed, kIdle},
             {milliseconds(70), std::nullopt, GateState::Closed, kIdle}},
            110,
            5500,
            1},
        // A period of 100 ms: asked to stop before it opened, the gate stays
        // open for one period.
        GateCourse{"At10HzStopAskedBeforeOpening",
                   10,
                   {{microseconds(300), kStart, GateState::Armed, kMeasuring},
                    {microseconds(55'300), kStop, GateState::Armed, kMeasuring},
                    {milliseconds(100) - kJustBefore, std::nullopt, GateState::Armed, kMeasuring},
                    {milliseconds(100), std::nullopt, GateState::Closing, kMeasuring},
                    {milliseconds(200) - kJustBefore, std::nullopt, GateState::Closing, kMeasuring},
                    {milliseconds(200), std::nullopt, GateState::Closed, kIdle}},
                   1,
                   10000,
                   1},
        // A stopped converter never opens the gate: counters hold at 65535.
        GateCourse{"Stopped",
                   0,
                   {{microseconds(300), kStart, GateState::Armed, kMeasuring},
                    {microseconds(55'300), kStop, GateState::Armed, kMeasuring},
                    {hours(1), std::nullopt, GateState::Armed, kMeasuring}},
                   0,
                   0,
                   0}),
    [](const testing::TestParamInfo<GateCourse>& info) { return info.param.name; });

}  // namespace

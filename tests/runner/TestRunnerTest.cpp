// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The runner on the simulated module on virtual time: a good unit passes
// both shipped plans, each fault of a bad unit fails the production plan at
// the measurement that looks at it, a dead unit fails it at its first
// failure in no more than a good unit's time, a missing module is the
// bench's ERROR, and a stop ends the run ABORTED with the steps done kept.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include "PlanFile.h"
#include "TestRunner.h"
#include "VirtualBench.h"

namespace {

const QString kPlans = QStringLiteral(DULO517_PLANS_DIR);

TestPlan shippedPlan(const char* name) {
  const PlanRead read = readPlanFile(kPlans + QLatin1Char('/') + QLatin1String(name));
  EXPECT_TRUE(read.file) << read.error.toStdString();
  return read.file ? read.file->plan : TestPlan{};
}

struct RunResult {
  TestRecord record;
  std::map<std::string, MeasurementRecord> measurements;

  const MeasurementRecord& operator[](const std::string& name) const {
    static const MeasurementRecord none{};
    const auto found = measurements.find(name);
    EXPECT_NE(found, measurements.end()) << name;
    return found == measurements.end() ? none : found->second;
  }
};

class TestRunnerTest : public testing::Test {
 protected:
  void SetUp() override { virtualbench::reset(); }

  // The bench's module on its fixture.
  static void onFixture(const FixtureSetup& setup) {
    virtualbench::bench().module().setFixture(setup);
  }

  RunResult run(const TestPlan& plan, uint8_t address = Dulo517Registers::kDefaultBaseAddress,
                RunProgress progress = {}) {
    Dulo517Module module(address, virtualbench::clock(), virtualbench::pacing(), &stopNow);
    TestRunner runner(module, virtualbench::runnerClock(), stop, std::move(progress));
    RunResult result;
    result.record.referenceAccuracyPpm = referenceAccuracyPpm;
    runner.run(plan, result.record);
    for (const MeasurementRecord& measurement : result.record.measurements) {
      result.measurements[measurement.name.toStdString()] = measurement;
    }
    return result;
  }

  std::atomic<bool> stop{false};
  std::atomic<bool> stopNow{false};
  // As the front end read it from the site's settings.
  double referenceAccuracyPpm = 50;
};

FixtureSetup unit(const char* serial) {
  FixtureSetup setup;
  setup.unitSerial = serial;
  return setup;
}

TEST_F(TestRunnerTest, AGoodUnitPassesBothShippedPlansWithEveryStepAndMeasurement) {
  for (const char* name : {"production.toml", "characterisation.toml"}) {
    SCOPED_TRACE(name);
    virtualbench::reset();
    onFixture(unit("D517-000001"));
    const TestPlan plan = shippedPlan(name);
    const RunResult result = run(plan);
    EXPECT_EQ(result.record.outcome, Outcome::Pass) << result.record.reason.toStdString();
    EXPECT_TRUE(result.record.reason.isEmpty());
    ASSERT_EQ(result.record.steps.size(), plan.steps.size());
    for (size_t i = 0; i < plan.steps.size(); ++i) {
      EXPECT_EQ(result.record.steps[i].index, static_cast<int>(i));
      EXPECT_EQ(result.record.steps[i].kind, stepKindName(plan.steps[i].kind));
      EXPECT_EQ(result.record.steps[i].outcome, Outcome::Pass);
    }
    const std::vector<PlanMeasurement> planned = planMeasurements(plan);
    ASSERT_EQ(result.record.measurements.size(), planned.size());
    for (size_t i = 0; i < planned.size(); ++i) {
      const MeasurementRecord& got = result.record.measurements[i];
      EXPECT_EQ(got.name, planned[i].name);
      // A value without limits is kept, never counted as a pass.
      const std::optional<Outcome> expected =
          planned[i].recordOnly ? std::nullopt : std::optional(Outcome::Pass);
      EXPECT_EQ(got.outcome, expected) << got.name.toStdString();
      EXPECT_TRUE(got.value) << got.name.toStdString();
    }
  }
}

// The sweep's straight line is the unit's own transfer, spread and all.
TEST_F(TestRunnerTest, ASweepFindsTheUnitsOwnGainAndOffset) {
  onFixture(unit("D517-000042"));
  const UnitFixture& fixture = *virtualbench::bench().module().fixture();
  const RunResult result = run(shippedPlan("production.toml"));
  EXPECT_NEAR(*result["transfer.gain"].value, fixture.hertzPerMillivolt(), 0.0005);
  EXPECT_NEAR(*result["transfer.offset"].value, fixture.hertzAtZero(), 0.5);
  EXPECT_NEAR(*result["f_0mV"].value, fixture.hertzAtZero(), 0.5);
  const SweepRecord& sweep = result.record.sweeps.front();
  EXPECT_EQ(sweep.name, QStringLiteral("transfer"));
  ASSERT_EQ(sweep.points.size(), 5u);
  EXPECT_EQ(sweep.points.front().dacCode, 512);
  EXPECT_EQ(sweep.points.front().millivolts, -1536);
  EXPECT_NEAR(*sweep.points.back().hertz,
              fixture.hertzAtZero() + 1536 * fixture.hertzPerMillivolt(), 1.5);
  // Measured with the outputs the plan set: the switches at rest, the
  // sweep's codes; each switch's check with its own bit.
  EXPECT_EQ(result["f_0mV"].modeByte, 0);
  EXPECT_EQ(result["f_0mV"].dacCode, 2048);
  EXPECT_EQ(result["f_0mV"].readings, 5);
  EXPECT_EQ(result["d0_we_re_open"].modeByte, 0b0001);
  EXPECT_EQ(result["d1_three_electrodes"].modeByte, 0b0010);
  EXPECT_EQ(result["d2_one_megohm"].modeByte, 0b0100);
  EXPECT_EQ(result["d3_settling"].modeByte, 0b1000);
  // The readings are kept where they were taken: the mean's, each point's.
  EXPECT_EQ(result["f_0mV"].rawReadings.size(), 5u);
  EXPECT_TRUE(result["f_0mV.sd"].rawReadings.empty());
  EXPECT_TRUE(result["transfer.gain"].rawReadings.empty());
  for (const SweepPoint& point : sweep.points) {
    EXPECT_EQ(point.rawReadings.size(), 1u);
  }
}

// Good units of the serials' spread, with the converter jittering as much
// as the fixture is specified for, pass.
TEST_F(TestRunnerTest, GoodUnitsAtTheFixturesNoisePassTheProductionPlan) {
  const TestPlan plan = shippedPlan("production.toml");
  for (int n = 0; n < 20; ++n) {
    FixtureSetup setup = unit(("D517-2000" + std::to_string(10 + n)).c_str());
    setup.noisePpm = 500;
    SCOPED_TRACE(setup.unitSerial);
    virtualbench::reset();
    onFixture(setup);
    const RunResult result = run(plan);
    EXPECT_EQ(result.record.outcome, Outcome::Pass) << result.record.reason.toStdString();
  }
}

struct FaultCase {
  const char* name;
  FixtureSetup setup;
  // Fails: the measurement that looks at this fault.
  const char* caughtBy;
  // Still pass: what the fault does not touch.
  std::vector<const char*> unaffected;
};

FixtureSetup withFault(void (*set)(FixtureSetup&)) {
  FixtureSetup setup = unit("D517-000007");
  set(setup);
  return setup;
}

FixtureSetup stuckSwitch(size_t n, bool closed) {
  FixtureSetup setup = unit("D517-000007");
  setup.stuckSwitches[n] = closed;
  return setup;
}

std::vector<FaultCase> faultCases() {
  std::vector<FaultCase> cases;
  // Bits 0 to 7 above code 128, where a Hz of jitter is a tenth of one at
  // 2 kHz; the transfer's codes are whole multiples of 256, blind to them.
  for (int bit = 0; bit <= 7; ++bit) {
    FixtureSetup setup = unit("D517-000007");
    setup.stuckDacBit = bit;
    cases.push_back(
        {"DAC bit walk",
         setup,
         "dac_bits.max_residual",
         {"control_at_rest", "f_0mV", "transfer.max_residual", "d0_we_re_open", "control_after"}});
  }
  for (int bit = 8; bit <= 10; ++bit) {
    FixtureSetup setup = unit("D517-000007");
    setup.stuckDacBit = bit;
    cases.push_back({"DAC high bit", setup, "transfer.max_residual", {"control_at_rest", "f_0mV"}});
  }
  FixtureSetup bit11 = unit("D517-000007");
  bit11.stuckDacBit = 11;
  cases.push_back({"DAC bit 11", bit11, "f_0mV", {"control_at_rest", "control_after"}});
  // WE-RE that never opens reads the DAC where the converter should sit at
  // zero input; one that never closes leaves the transfer flat.
  cases.push_back({"WE-RE stuck closed",
                   stuckSwitch(0, true),
                   "d0_we_re_open",
                   {"f_0mV", "transfer.gain", "dac_bits.max_residual", "d2_one_megohm",
                    "d1_three_electrodes", "d3_settling"}});
  cases.push_back(
      {"WE-RE stuck open", stuckSwitch(0, false), "transfer.gain", {"control_at_rest", "f_0mV"}});
  cases.push_back(
      {"AE stuck open",
       stuckSwitch(1, false),
       "d1_three_electrodes",
       {"f_0mV", "transfer.offset", "dac_bits.max_residual", "d0_we_re_open", "d2_one_megohm"}});
  cases.push_back(
      {"AE stuck closed", stuckSwitch(1, true), "f_0mV", {"control_at_rest", "transfer.gain"}});
  cases.push_back({"1 MOhm stuck open",
                   stuckSwitch(2, false),
                   "d2_one_megohm",
                   {"f_0mV", "transfer.gain", "dac_bits.max_residual", "d0_we_re_open",
                    "d1_three_electrodes", "d3_settling"}});
  cases.push_back({"1 MOhm stuck closed",
                   stuckSwitch(2, true),
                   "transfer.gain",
                   {"control_at_rest", "f_0mV", "transfer.offset", "d0_we_re_open"}});
  cases.push_back({"100 nF stuck open",
                   stuckSwitch(3, false),
                   "d3_settling",
                   {"f_0mV", "transfer.gain", "dac_bits.max_residual", "d0_we_re_open",
                    "d2_one_megohm", "d1_three_electrodes"}});
  // Still settling from the DAC's code at power-up when f_0mV reads.
  cases.push_back(
      {"100 nF stuck closed", stuckSwitch(3, true), "f_0mV", {"control_at_rest", "control_after"}});
  // A dead converter leaves the gate armed: the control byte reads 41 after.
  cases.push_back({"no converter",
                   withFault([](FixtureSetup& s) { s.noConverter = true; }),
                   "f_0mV",
                   {"control_at_rest"}});
  for (const int byte : {0, 41, 42, 43}) {
    FixtureSetup setup = unit("D517-000007");
    setup.controlByte = static_cast<uint8_t>(byte);
    cases.push_back({"control byte", setup, "control_at_rest", {}});
  }
  cases.push_back({"high gain",
                   withFault([](FixtureSetup& s) { s.gainFactor = 1.1; }),
                   "transfer.gain",
                   {"control_at_rest", "f_0mV", "transfer.offset", "d0_we_re_open"}});
  cases.push_back({"low gain",
                   withFault([](FixtureSetup& s) { s.gainFactor = 0.9; }),
                   "transfer.gain",
                   {"control_at_rest", "f_0mV", "transfer.offset", "d0_we_re_open"}});
  return cases;
}

std::string faultName(const FaultCase& fault) {
  std::string name = fault.name;
  for (const auto& value :
       {fault.setup.stuckDacBit,
        fault.setup.controlByte ? std::optional<int>(*fault.setup.controlByte) : std::nullopt}) {
    name += value ? " " + std::to_string(*value) : "";
  }
  return name;
}

// As shipped, the run stops at the step of the measurement that looks at
// the fault; going on past its first failure, for the whole record, the
// fault shows there and leaves what it does not touch passing.
TEST_F(TestRunnerTest, EachFaultFailsTheProductionPlanWhereItShows) {
  const TestPlan shipped = shippedPlan("production.toml");
  TestPlan never = shipped;
  never.stop = StopPolicy::Never;
  for (const FaultCase& fault : faultCases()) {
    SCOPED_TRACE(faultName(fault));
    virtualbench::reset();
    onFixture(fault.setup);
    const RunResult stopped = run(shipped);
    EXPECT_EQ(stopped.record.outcome, Outcome::Fail);
    EXPECT_EQ(stopped[fault.caughtBy].outcome, Outcome::Fail) << fault.caughtBy;
    ASSERT_FALSE(stopped.record.steps.empty());
    EXPECT_EQ(stopped.record.steps.back().index, stopped[fault.caughtBy].stepIndex);

    virtualbench::reset();
    onFixture(fault.setup);
    const RunResult result = run(never);
    // The unit's fault, not the bench's: the run is whole.
    EXPECT_EQ(result.record.outcome, Outcome::Fail);
    EXPECT_EQ(result.record.steps.size(), never.steps.size());
    EXPECT_EQ(result[fault.caughtBy].outcome, Outcome::Fail) << fault.caughtBy;
    for (const char* name : fault.unaffected) {
      EXPECT_EQ(result[name].outcome, Outcome::Pass) << name;
    }
  }
}

std::string firstFailing(const TestRecord& record) {
  for (const MeasurementRecord& m : record.measurements) {
    if (m.outcome == Outcome::Fail) {
      return m.name.toStdString();
    }
  }
  return {};
}

// A unit whose converter or control byte is dead: the shipped plan ends the
// run at its first failure, with the outputs at rest and the reason saying
// so; the steps after it are not in the record, so none shows as passed.
TEST_F(TestRunnerTest, ADeadUnitFailsTheShippedPlanInNoMoreThanAGoodUnitsTime) {
  const TestPlan plan = shippedPlan("production.toml");
  onFixture(unit("D517-000001"));
  const RunResult good = run(plan);
  ASSERT_EQ(good.record.outcome, Outcome::Pass);
  const int64_t goodTime = good.record.endedMs - good.record.startedMs;
  struct DeadCase {
    int controlByte;
    const char* failsAt;
  };
  // A control byte of 255 is no unit's: nothing answers (the bench's ERROR).
  const std::vector<DeadCase> cases = {{-1, "f_0mV"},           {0, "control_at_rest"},
                                       {41, "control_at_rest"}, {42, "control_at_rest"},
                                       {43, "control_at_rest"}, {254, "control_at_rest"}};
  for (const DeadCase& dead : cases) {
    SCOPED_TRACE(dead.controlByte < 0 ? std::string("no converter")
                                      : "control byte " + std::to_string(dead.controlByte));
    virtualbench::reset();
    FixtureSetup setup = unit("D517-000007");
    setup.noConverter = dead.controlByte < 0;
    if (dead.controlByte >= 0) {
      setup.controlByte = static_cast<uint8_t>(dead.controlByte);
    }
    onFixture(setup);
    const RunResult result = run(plan);
    const TestRecord& record = result.record;
    EXPECT_EQ(record.outcome, Outcome::Fail);
    EXPECT_LE(record.endedMs - record.startedMs, goodTime);
    EXPECT_EQ(firstFailing(record), dead.failsAt);
    ASSERT_FALSE(record.steps.empty());
    EXPECT_LT(record.steps.size(), plan.steps.size());
    EXPECT_EQ(record.steps.back().index, result[dead.failsAt].stepIndex);
    EXPECT_EQ(record.steps.back().outcome, Outcome::Fail);
    EXPECT_EQ(record.measurements.back().stepIndex, record.steps.back().index);
    EXPECT_TRUE(record.reason.startsWith(QStringLiteral("stopped at the first failure, ") +
                                         QLatin1String(dead.failsAt)))
        << record.reason.toStdString();
    EXPECT_EQ(virtualbench::bench().module().dacCode(), 2048);
    EXPECT_EQ(virtualbench::bench().module().modeByte(), 0);
    if (setup.noConverter) {
      // One reading, which waited out its bound; the other four not taken.
      EXPECT_EQ(result["f_0mV"].reason, QStringLiteral("no signal"));
      EXPECT_EQ(result["f_0mV"].readings, 0);
      EXPECT_LT(record.steps.back().durationMs, 2 * (55 + 1000));
    }
  }
}

TEST_F(TestRunnerTest, NoModuleAtTheAddressIsTheBenchsErrorAndNothingRuns) {
  onFixture(unit("D517-000001"));
  const RunResult result = run(shippedPlan("production.toml"), 17);
  EXPECT_EQ(result.record.outcome, Outcome::Error);
  EXPECT_TRUE(result.record.reason.contains(
      QStringLiteral("no module answers at address 17: is it in the fixture?")))
      << result.record.reason.toStdString();
  EXPECT_TRUE(result.record.steps.empty());
  EXPECT_TRUE(result.record.measurements.empty());
}

// The module taken off the bus mid-sweep: the poll times out, and the
// control byte then says nothing is there.
TEST_F(TestRunnerTest, AModuleGoneMidRunEndsItInErrorWithTheStepsBeforeKept) {
  onFixture(unit("D517-000001"));
  RunProgress progress;
  progress.stepStarted = [](int, const PlanStep& step) {
    if (step.kind == StepKind::Sweep) {
      virtualbench::bench().module().setBaseAddress(17);
    }
  };
  const RunResult result =
      run(shippedPlan("production.toml"), Dulo517Registers::kDefaultBaseAddress, progress);
  EXPECT_EQ(result.record.outcome, Outcome::Error);
  ASSERT_EQ(result.record.steps.size(), 6u);
  EXPECT_EQ(result.record.steps[4].outcome, Outcome::Pass);
  EXPECT_EQ(result.record.steps[5].outcome, Outcome::Error);
  EXPECT_EQ(result["f_0mV"].outcome, Outcome::Pass);
  EXPECT_TRUE(result.record.sweeps.empty());
}

TEST_F(TestRunnerTest, AStopEndsTheRunAbortedAfterTheReadingWithTheStepsDoneKept) {
  onFixture(unit("D517-000001"));
  int readings = 0;
  std::vector<int> finished;
  RunProgress progress;
  // Within the transfer sweep, whose first reading is the run's sixth.
  progress.readingTaken = [&](int taken, int planned) {
    readings = taken;
    EXPECT_EQ(planned, 5 + 5 + 8 + 4);
    if (taken == 8) {
      stop = true;
    }
  };
  progress.stepFinished = [&](const TestRecord&, int index) { finished.push_back(index); };
  const RunResult result =
      run(shippedPlan("production.toml"), Dulo517Registers::kDefaultBaseAddress, progress);
  EXPECT_EQ(readings, 8);
  EXPECT_EQ(result.record.outcome, Outcome::Aborted);
  EXPECT_FALSE(result.record.reason.isEmpty());
  ASSERT_EQ(result.record.steps.size(), 6u);
  EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(result.record.steps[static_cast<size_t>(i)].outcome, Outcome::Pass);
  }
  EXPECT_EQ(result.record.steps[5].outcome, Outcome::Aborted);
  EXPECT_EQ(result.record.measurements.size(), 3u);
  // Outputs back to rest, not left at the sweep's last code.
  EXPECT_EQ(virtualbench::bench().module().dacCode(), 2048);
  EXPECT_EQ(virtualbench::bench().module().modeByte(), 0);
}

// Times on the runner's clock: each step starts where the last ended, and
// takes at least its waits.
TEST_F(TestRunnerTest, StepTimesFollowTheClockAndHoldTheirWaits) {
  onFixture(unit("D517-000001"));
  const TestPlan plan = shippedPlan("production.toml");
  const RunResult result = run(plan);
  const std::vector<StepRecord>& steps = result.record.steps;
  EXPECT_EQ(steps.front().startedMs, result.record.startedMs);
  for (size_t i = 1; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].startedMs, steps[i - 1].startedMs + steps[i - 1].durationMs);
  }
  EXPECT_EQ(result.record.endedMs, steps.back().startedMs + steps.back().durationMs);
  EXPECT_GE(steps[3].durationMs, 20);  // dac, settle 20 ms
  EXPECT_GE(steps[4].durationMs, 5 * 55);
  EXPECT_GE(steps[5].durationMs, 5 * (10 + 20));
}

// Each reading is kept as the module gave it: its counts and gate, and the
// frequency they give or why none. A point whose first reading gives none
// takes no more.
TEST_F(TestRunnerTest, EachReadingIsKeptWithItsCountsOrWhyItGaveNoFrequency) {
  FixtureSetup slow;
  slow.hertzAtZero = 1.3;
  FixtureSetup dead;
  dead.noConverter = true;
  const struct {
    const char* what;
    FixtureSetup fixture;
    int64_t gate;
    const char* fault;
    size_t kept;
  } cases[] = {{"good", {}, 20, "", 3},
               {"reference counter run round", slow, 600, "over range", 1},
               {"no converter", dead, 55, "timed out", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    virtualbench::reset();
    onFixture(c.fixture);
    TestPlan plan;
    plan.steps.resize(2);
    PlanStep& measure = plan.steps[1];
    measure.kind = StepKind::Measure;
    measure.name = QStringLiteral("f");
    measure.readings = 3;
    measure.gateMilliseconds = c.gate;
    const std::vector<ReadingRecord> kept = run(plan)["f"].rawReadings;
    ASSERT_EQ(kept.size(), c.kept);
    for (const ReadingRecord& reading : kept) {
      EXPECT_EQ(reading.gateMilliseconds, c.gate);
      EXPECT_EQ(reading.fault, QLatin1String(c.fault));
      const auto timing = timingOfCounts(reading.referenceCount, reading.converterCount);
      if (*c.fault == '\0') {
        ASSERT_TRUE(timing);
        EXPECT_EQ(reading.hertz, timing->frequencyHertz);
      } else {
        EXPECT_FALSE(reading.hertz);
      }
    }
  }
}

TestPlan measureAndSweep() {
  TestPlan plan;
  plan.steps.resize(3);
  plan.steps[0].kind = StepKind::Reset;
  PlanStep& measure = plan.steps[1];
  measure.kind = StepKind::Measure;
  measure.name = QStringLiteral("f");
  measure.readings = 5;
  measure.hertz = {1000, 3000};
  PlanStep& sweep = plan.steps[2];
  sweep.kind = StepKind::Sweep;
  sweep.name = QStringLiteral("s");
  sweep.codes = {2048, 2148, 2248};
  sweep.readings = 2;
  sweep.settleMilliseconds = 10;
  sweep.monotonic = true;
  sweep.gainHertzPerMillivolt = {0.5, 1.5};
  return plan;
}

struct NoSignalCase {
  const char* what;
  int controlByte;
  // The longest the measure step, and each sweep point, may take.
  int64_t longestPoint;
  const char* reason;
};

// Whatever the stop policy: a point whose first reading gets no frequency
// takes no more there, and a control byte no module gives takes none at
// all, since the poll would wait out its bound for every reading. The record
// is whole, each measurement failing with why; progress still reaches the
// plan's end.
TEST_F(TestRunnerTest, APointWithoutSignalTakesOneReadingAndAByteNoModuleGivesNone) {
  const TestPlan plan = measureAndSweep();
  const std::vector<NoSignalCase> cases = {
      {"no converter", -1, 55 + 1000 + 5, "no signal"},
      {"control byte 7", 7, 1, "no signal: the control byte reads 7, which no module gives"}};
  for (const NoSignalCase& c : cases) {
    SCOPED_TRACE(c.what);
    virtualbench::reset();
    FixtureSetup setup = unit("D517-000001");
    setup.noConverter = c.controlByte < 0;
    if (c.controlByte >= 0) {
      setup.controlByte = static_cast<uint8_t>(c.controlByte);
    }
    onFixture(setup);
    int lastTaken = 0;
    RunProgress progress;
    progress.readingTaken = [&](int taken, int) { lastTaken = taken; };
    const RunResult result = run(plan, Dulo517Registers::kDefaultBaseAddress, progress);
    EXPECT_EQ(result.record.outcome, Outcome::Fail);
    ASSERT_EQ(result.record.steps.size(), 3u);
    EXPECT_LE(result.record.steps[1].durationMs, c.longestPoint);
    EXPECT_LE(result.record.steps[2].durationMs, 3 * (10 + c.longestPoint));
    for (const char* name : {"f", "s.gain", "s.monotonic"}) {
      EXPECT_EQ(result[name].outcome, Outcome::Fail) << name;
      EXPECT_EQ(result[name].reason, QString::fromLatin1(c.reason)) << name;
    }
    // Without limits, the offset is kept without a verdict even so.
    EXPECT_FALSE(result["s.offset"].outcome);
    EXPECT_EQ(lastTaken, plannedReadings(plan));
  }
}

// Each measurement is read with its step's gate, kept in the record; a
// record-only value is kept without a verdict, so it never ends a run that
// stops at its first failure: the next step that judges does.
TEST_F(TestRunnerTest, EachStepReadsWithItsGateAndARecordOnlyValueIsNeverJudged) {
  TestPlan plan = measureAndSweep();
  plan.stop = StopPolicy::FirstFail;
  plan.steps[1].gateMilliseconds = 200;
  plan.steps[1].readings = 2;
  plan.steps[2].gateMilliseconds = 20;
  PlanStep control;
  control.kind = StepKind::ControlByte;
  control.name = QStringLiteral("c");
  control.expected = {40};
  PlanStep recordOnly;
  recordOnly.kind = StepKind::Measure;
  recordOnly.name = QStringLiteral("r");
  recordOnly.recordOnly = true;
  // Reset, c, r, f, s.
  plan.steps.insert(plan.steps.begin() + 1, {control, recordOnly});

  onFixture(unit("D517-000001"));
  const RunResult good = run(plan);
  EXPECT_EQ(good.record.outcome, Outcome::Pass);
  EXPECT_FALSE(good["c"].gateMilliseconds);
  EXPECT_EQ(good["r"].gateMilliseconds, 55);
  EXPECT_EQ(good["f"].gateMilliseconds, 200);
  EXPECT_EQ(good["s.offset"].gateMilliseconds, 20);
  EXPECT_GE(good.record.steps[3].durationMs, 2 * 200);
  EXPECT_LT(good.record.steps[3].durationMs, 2 * 220);
  EXPECT_LT(good.record.steps[4].durationMs, 3 * (10 + 2 * 30));
  EXPECT_TRUE(good["r"].value);
  EXPECT_FALSE(good["r"].outcome);

  virtualbench::reset();
  FixtureSetup dead = unit("D517-000001");
  dead.noConverter = true;
  onFixture(dead);
  const RunResult result = run(plan);
  EXPECT_EQ(result.record.outcome, Outcome::Fail);
  EXPECT_FALSE(result["r"].outcome);
  EXPECT_EQ(result["r"].reason, QStringLiteral("no signal"));
  EXPECT_EQ(firstFailing(result.record), "f");
  ASSERT_EQ(result.record.steps.size(), 4u);
  EXPECT_TRUE(result.record.sweeps.empty());
}

// A reading that times out has no frequency: a measure step with one such
// reading fails even when the others' mean is inside the limits.
TEST_F(TestRunnerTest, AReadingWithoutAFrequencyFailsItsMeasurement) {
  onFixture(unit("D517-000001"));
  TestPlan plan;
  plan.steps.resize(2);
  plan.steps[0].kind = StepKind::Reset;
  PlanStep& measure = plan.steps[1];
  measure.kind = StepKind::Measure;
  measure.name = QStringLiteral("f");
  measure.readings = 3;
  measure.hertz = {1000, 3000};
  RunProgress progress;
  progress.readingTaken = [](int taken, int) {
    if (taken == 2) {
      FixtureSetup dead;
      dead.noConverter = true;
      virtualbench::bench().module().setFixture(dead);
    }
  };
  const RunResult result = run(plan, Dulo517Registers::kDefaultBaseAddress, progress);
  EXPECT_EQ(result.record.outcome, Outcome::Fail);
  EXPECT_EQ(result["f"].readings, 2);
  ASSERT_TRUE(result["f"].value);
  EXPECT_TRUE(measure.hertz.contains(*result["f"].value));
  EXPECT_EQ(result["f"].outcome, Outcome::Fail);
}

// In a sweep too: a point one of whose readings gave none leaves the
// linearity and the order unknown, both failing, while the line through the
// points' means is still drawn.
TEST_F(TestRunnerTest, AReadingWithoutAFrequencyInASweepFailsItsLinearity) {
  onFixture(unit("D517-000001"));
  TestPlan plan;
  plan.steps.resize(2);
  plan.steps[0].kind = StepKind::Reset;
  PlanStep& sweep = plan.steps[1];
  sweep.kind = StepKind::Sweep;
  sweep.name = QStringLiteral("s");
  sweep.codes = {2048, 2148, 2248};
  sweep.readings = 2;
  sweep.maxResidualHertz = 5;
  sweep.monotonic = true;
  sweep.gainHertzPerMillivolt = {0.5, 1.5};
  RunProgress progress;
  // The converter stops for the second point's second reading.
  progress.readingTaken = [](int taken, int) {
    FixtureSetup setup = unit("D517-000001");
    setup.noConverter = taken == 3;
    if (taken == 3 || taken == 4) {
      virtualbench::bench().module().setFixture(setup);
    }
  };
  const RunResult result = run(plan, Dulo517Registers::kDefaultBaseAddress, progress);
  EXPECT_EQ(result.record.outcome, Outcome::Fail);
  EXPECT_EQ(result["s.gain"].outcome, Outcome::Pass);
  EXPECT_NEAR(*result["s.gain"].value, 1, 0.02);
  EXPECT_FALSE(result["s.max_residual"].value);
  EXPECT_EQ(result["s.max_residual"].outcome, Outcome::Fail);
  EXPECT_EQ(result["s.monotonic"].value, 0.0);
  EXPECT_EQ(result["s.monotonic"].outcome, Outcome::Fail);
  ASSERT_EQ(result.record.sweeps.front().points.size(), 3u);
  EXPECT_TRUE(result.record.sweeps.front().points[1].hertz);
}

// Each value carries its expanded uncertainty: a mean's from its readings'
// spread, one reference count over the gate and the reference's stated
// accuracy (docs/uncertainty.md); a fitted line's from its points'; none for
// a control byte or a yes/no.
TEST_F(TestRunnerTest, EachValueCarriesItsUncertainty) {
  onFixture(unit("D517-000001"));
  TestPlan plan = measureAndSweep();
  plan.steps[2].maxResidualHertz = 5;
  PlanStep control;
  control.kind = StepKind::ControlByte;
  control.name = QStringLiteral("c");
  control.expected = {40};
  plan.steps.push_back(control);
  const RunResult result = run(plan);
  const MeasurementRecord& f = result["f"];
  ASSERT_TRUE(f.value && f.standardDeviation && f.uncertainty);
  const double typeA = *f.standardDeviation / std::sqrt(5.0);
  const double count = *f.value / (55 * 100) / std::sqrt(3.0);
  const double reference = *f.value * 50e-6 / std::sqrt(3.0);
  EXPECT_NEAR(*f.uncertainty, 2 * std::sqrt(typeA * typeA + count * count + reference * reference),
              1e-9);
  for (const char* name : {"s.gain", "s.offset", "s.max_residual"}) {
    EXPECT_GT(result[name].uncertainty.value_or(0), 0) << name;
  }
  EXPECT_FALSE(result["s.monotonic"].uncertainty);
  EXPECT_FALSE(result["c"].uncertainty);
}

TestPlan oneMeasurement(DecisionRule rule, Bounds hertz, Bounds marginal) {
  TestPlan plan;
  plan.decisionRule = rule;
  plan.steps.resize(2);
  plan.steps[0].kind = StepKind::Reset;
  PlanStep& measure = plan.steps[1];
  measure.kind = StepKind::Measure;
  measure.name = QStringLiteral("f");
  measure.readings = 5;
  measure.hertz = hertz;
  measure.marginalHertz = marginal;
  return plan;
}

struct JudgedCase {
  const char* what;
  DecisionRule rule;
  // Where the limits and the marginal bound lie from the unit's value, in
  // its uncertainties.
  double low;
  double high;
  std::optional<double> marginalLow;
  Outcome outcome;
  bool marginal;
};

// The same unit's value held to limits placed about it: within its
// uncertainty of a limit it passes the simple rule and fails the guarded
// one, saying why; between a limit and its marginal bound it passes marked
// marginal, and so does its run.
TEST_F(TestRunnerTest, AValueNearALimitIsMarginalOrWithinItsUncertainty) {
  onFixture(unit("D517-000001"));
  const RunResult first = run(oneMeasurement(DecisionRule::Simple, {1000, 3000}, {}));
  const double value = first["f"].value.value();
  const double u = first["f"].uncertainty.value();
  const std::vector<JudgedCase> cases = {
      {"guard band, simple", DecisionRule::Simple, -0.5, 10, std::nullopt, Outcome::Pass, false},
      {"guard band, guarded", DecisionRule::Guarded, -0.5, 10, std::nullopt, Outcome::Fail, false},
      {"guard band above, guarded", DecisionRule::Guarded, -10, 0.5, std::nullopt, Outcome::Fail,
       false},
      {"clear of the guard band", DecisionRule::Guarded, -1.5, 1.5, std::nullopt, Outcome::Pass,
       false},
      {"marginal band", DecisionRule::Simple, -0.5, 10, 0.5, Outcome::Pass, true},
      {"marginal band, guarded", DecisionRule::Guarded, -2, 10, 0.5, Outcome::Pass, true},
  };
  for (const JudgedCase& c : cases) {
    SCOPED_TRACE(c.what);
    virtualbench::reset();
    onFixture(unit("D517-000001"));
    const std::optional<double> marginalLow =
        c.marginalLow ? std::optional<double>(value + *c.marginalLow * u) : std::nullopt;
    const RunResult result =
        run(oneMeasurement(c.rule, {value + c.low * u, value + c.high * u}, {marginalLow, {}}));
    const MeasurementRecord& f = result["f"];
    ASSERT_EQ(f.value, value);
    EXPECT_EQ(f.outcome, c.outcome);
    EXPECT_EQ(result.record.outcome, c.outcome);
    EXPECT_EQ(f.marginal, c.marginal);
    const bool guardFailed = c.outcome == Outcome::Fail;
    EXPECT_EQ(f.reason.startsWith(QStringLiteral("within its uncertainty of the limit")),
              guardFailed)
        << f.reason.toStdString();
  }
}

}  // namespace

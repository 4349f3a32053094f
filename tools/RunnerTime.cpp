// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A test plan's time per unit on the simulated module in real time, against
// its floor: what the module cannot do faster, the sum of each reading's
// gate and its wait for the closing converter edge (half a period on
// average), and of the plan's settle waits. The rest is the runner's and the
// module layer's own cost (register cycles, sleeps that overshoot, the
// poll's spacing). Each unit is a different serial on the fixture; the
// store is not involved. Then a dead unit of each kind (no converter, a
// control byte other than 40), on the plan as it stops and with "never",
// beside the good units' median.
// Usage: runner-time PLAN [units]
#include <time.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "PlanFile.h"
#include "SimulatedBench.h"
#include "TestRunner.h"

namespace {

struct UnitRun {
  TestRecord record;
  double totalMs = 0;
  double cpuMs = 0;
};

struct DeadUnit {
  const char* fault;
  FixtureSetup setup;
};

double cpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double readingFloor(const PlanStep& step, double hertz) {
  return static_cast<double>(step.gateMilliseconds) + 500 / hertz;
}

// From the frequencies the run found: a measure step's mean, a sweep's
// points.
double floorMilliseconds(const TestPlan& plan, const TestRecord& record) {
  double floor = 0;
  for (size_t index = 0; index < plan.steps.size(); ++index) {
    const PlanStep& step = plan.steps[index];
    const size_t waits = step.kind == StepKind::Sweep ? step.codes.size() : 1;
    floor += step.settleMilliseconds * static_cast<double>(waits);
    if (step.kind == StepKind::Measure) {
      for (const MeasurementRecord& m : record.measurements) {
        if (m.stepIndex == static_cast<int>(index) && m.name == step.name && m.value) {
          floor += step.readings * readingFloor(step, *m.value);
        }
      }
    }
  }
  for (const SweepRecord& sweep : record.sweeps) {
    const PlanStep& step = plan.steps[static_cast<size_t>(sweep.stepIndex)];
    for (const SweepPoint& point : sweep.points) {
      floor += step.readings * readingFloor(step, point.hertz.value_or(1000));
    }
  }
  return floor;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

UnitRun runUnit(const TestPlan& plan, const FixtureSetup& setup) {
  SimulatedBench& bench = simulatedBench();
  bench.module().setFixture(setup);
  Dulo517Module module(bench.module().baseAddress(), steadyMilliseconds, sleepingPacing());
  const std::atomic<bool> stop{false};
  TestRunner runner(module, hostRunnerClock(), stop);
  UnitRun run;
  const double cpuBefore = cpuMilliseconds();
  const auto start = std::chrono::steady_clock::now();
  runner.run(plan, run.record);
  const std::chrono::duration<double, std::milli> total = std::chrono::steady_clock::now() - start;
  run.totalMs = total.count();
  run.cpuMs = cpuMilliseconds() - cpuBefore;
  return run;
}

std::vector<DeadUnit> deadUnits() {
  std::vector<DeadUnit> units;
  FixtureSetup noConverter;
  noConverter.noConverter = true;
  units.push_back({"--fault no-converter", noConverter});
  for (const auto& [fault, byte] : {std::pair{"--fault control=0", 0},
                                    {"--fault control=41", 41},
                                    {"--fault control=42", 42},
                                    {"--fault control=43", 43}}) {
    FixtureSetup setup;
    setup.controlByte = static_cast<uint8_t>(byte);
    units.push_back({fault, setup});
  }
  for (DeadUnit& unit : units) {
    unit.setup.unitSerial = "D517-999999";
  }
  return units;
}

// Each dead unit on the plan as it stops, and going on past its failures.
void printDeadUnits(const TestPlan& plan, double goodMs) {
  TestPlan never = plan;
  never.stop = StopPolicy::Never;
  std::printf("\n%-22s %8s %18s %14s\n", "dead unit", "verdict",
              qPrintable(QStringLiteral("stop %1 ms").arg(stopPolicyName(plan.stop))),
              "stop never ms");
  std::printf("%-22s %8s %18.1f %14.1f\n", "good unit (median)", "PASS", goodMs, goodMs);
  for (const DeadUnit& unit : deadUnits()) {
    const UnitRun asPlanned = runUnit(plan, unit.setup);
    const UnitRun goingOn = runUnit(never, unit.setup);
    std::printf("%-22s %8s %18.1f %14.1f\n", unit.fault,
                qPrintable(outcomeName(asPlanned.record.outcome.value())), asPlanned.totalMs,
                goingOn.totalMs);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  const int units = argc > 2 ? std::atoi(argv[2]) : 10;
  if (argc < 2 || units < 1) {
    std::fprintf(stderr, "usage: runner-time PLAN [units, 1 or more]\n");
    return 2;
  }
  const PlanRead read = readPlanFile(QString::fromLocal8Bit(argv[1]));
  if (!read.file) {
    std::fprintf(stderr, "runner-time: %s\n", qPrintable(read.error));
    return 2;
  }
  const TestPlan& plan = read.file->plan;
  std::vector<double> totals;
  std::vector<double> floors;
  std::vector<double> cpu;
  std::printf("%-13s %8s %10s %10s %10s %8s %8s\n", "unit", "verdict", "total ms", "floor ms",
              "over ms", "over %", "cpu ms");
  for (int unit = 1; unit <= units; ++unit) {
    FixtureSetup setup;
    setup.unitSerial = "D517-" + std::to_string(900000 + unit);
    const UnitRun run = runUnit(plan, setup);
    totals.push_back(run.totalMs);
    floors.push_back(floorMilliseconds(plan, run.record));
    cpu.push_back(run.cpuMs);
    std::printf("%-13s %8s %10.1f %10.1f %10.1f %8.2f %8.2f\n", setup.unitSerial.c_str(),
                qPrintable(outcomeName(run.record.outcome.value())), totals.back(), floors.back(),
                totals.back() - floors.back(), 100 * (totals.back() / floors.back() - 1),
                cpu.back());
  }
  const double total = median(totals);
  const double floor = median(floors);
  std::printf(
      "median of %d units: %.1f ms a unit, floor %.1f ms, over by %.1f ms (%.2f %%), "
      "cpu %.2f ms\n",
      units, total, floor, total - floor, 100 * (total / floor - 1), median(cpu));
  printDeadUnits(plan, total);
  return 0;
}

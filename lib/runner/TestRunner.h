// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Carries a test plan out on the module, step by step, into a test record.
// A measurement that fails ends the run there (FAIL) when the plan stops at
// its first failure, and otherwise does not, so that the record stays
// complete; either way a point whose first reading gets no frequency takes
// no more there, so that a dead unit costs no minute of timeouts. The bench
// failing (nothing answering at the address) ends the run with ERROR, a
// stop asked for ends it after the reading in progress with ABORTED. The runner takes its clocks
// and its stop flag from the caller and reports as it goes, so that a command line or a station
// window's worker thread can drive it alike.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "Dulo517Module.h"
#include "TestPlan.h"
#include "TestRecord.h"

struct RunnerClock {
  // Waits and durations: whole milliseconds that only move forward.
  MillisecondClock steady;
  // The record's times: UTC milliseconds since the epoch, read once as the
  // run starts; the steady clock carries it on.
  std::function<int64_t()> utc;
  // Sleeps about this long; the runner waits in short slices so that a stop
  // is seen.
  std::function<void(int64_t milliseconds)> sleep;
};

// The host's clocks: steady and UTC milliseconds, and a thread sleep.
RunnerClock hostRunnerClock();

struct RunProgress {
  std::function<void(int stepIndex, const PlanStep& step)> stepStarted;
  // The step's record and its measurements are in the record by now.
  std::function<void(const TestRecord& record, int stepIndex)> stepFinished;
  std::function<void(int readingsTaken, int readingsPlanned)> readingTaken;
};

// All the readings the plan takes: each measure step's, each sweep point's.
int plannedReadings(const TestPlan& plan);

class TestRunner {
 public:
  // The module's own stop flag, if it has one, ends a reading at once; this
  // one ends the run after the reading in progress. Both must outlive the
  // runner.
  TestRunner(Dulo517Module& module, RunnerClock clock, const std::atomic<bool>& stop,
             RunProgress progress = {});

  // Fills the record's times, steps, measurements, sweeps and outcome; its
  // identity (run id, serial, plan, station, operator) is the caller's, and
  // so are its start when already set and its reference's accuracy, which
  // the uncertainties take.
  void run(const TestPlan& plan, TestRecord& record);

 private:
  struct Readings;
  enum class StepEnd { Done, BenchFailed, Stopped };

  StepEnd runStep(const TestPlan& plan, int index, TestRecord& record);
  StepEnd controlByteStep(int index, TestRecord& record);
  StepEnd measureStep(const PlanStep& step, int index, TestRecord& record);
  StepEnd sweepStep(const PlanStep& step, int index, TestRecord& record);
  StepEnd setUpReadings(QString& noModulesByte);
  StepEnd takeReadings(const PlanStep& step, Readings& readings);
  void countReadings(int readings);
  StepEnd settle(int milliseconds);
  void putOutputsAtRest();
  QString firstFailureReason(const TestRecord& record, int stepsLeft) const;
  void writeDac(uint16_t code);
  void writeMode(uint8_t modeByte);
  bool moduleAnswers();
  // uncertainty: the value's expanded uncertainty, none when it has none.
  void addMeasurement(const PlanMeasurement& planned, std::optional<double> value,
                      std::optional<double> uncertainty, int readings,
                      std::optional<double> deviation, std::optional<int64_t> gate,
                      TestRecord& record) const;
  int64_t utcNow() const;

  Dulo517Module& m_module;
  RunnerClock m_clock;
  const std::atomic<bool>& m_stop;
  RunProgress m_progress;
  std::vector<PlanMeasurement> m_measurements;
  bool m_stopAtFirstFailure = false;
  DecisionRule m_decisionRule = DecisionRule::Simple;
  // The record's, as its caller read it from the site's settings.
  double m_referenceAccuracyPpm = 0;
  int64_t m_utcStart = 0;
  int64_t m_steadyStart = 0;
  int m_readingsTaken = 0;
  int m_readingsPlanned = 0;
  // What the runner last wrote; each run takes the module to be at rest
  // until its plan writes.
  uint16_t m_dacCode = 0;
  uint8_t m_modeByte = 0;
  QString m_reason;
};

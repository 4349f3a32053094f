// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// One unit's test: the plan it was held to, the bench it ran on, each step,
// each measurement with its limits, and the verdict. Plain data that the
// runner fills and that the store, the JSON export and the certificate take,
// knowing nothing of the module or of any front end.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// FAIL is the unit's, ERROR the bench's (no port, nothing answering, a port
// error), ABORTED someone's stop. A measurement is PASS or FAIL only, or
// neither when the plan keeps it without judging it (record only).
enum class Outcome { Pass, Fail, Error, Aborted };

// "PASS", "FAIL", "ERROR", "ABORTED".
QString outcomeName(Outcome outcome);
std::optional<Outcome> outcomeFromName(const QString& name);

struct PlanIdentity {
  QString name;
  QString version;
  QString partNumber;
  // Lowercase hex of the plan file's bytes.
  QString sha256;
  // An unapproved plan's run is an engineering run.
  bool approved = false;
  // How a value is judged against its limits: "simple" (the value alone) or
  // "guarded" (at least its uncertainty inside them).
  QString decisionRule;
};

struct StepRecord {
  int index = 0;
  // As in the plan: reset, control_byte, mode, dac, measure, sweep.
  QString kind;
  // The step's measurement name, empty for steps that measure nothing.
  QString name;
  Outcome outcome = Outcome::Pass;
  // UTC, milliseconds since the epoch.
  int64_t startedMs = 0;
  int64_t durationMs = 0;
};

// One reading the runner took: the module's two counts, the gate it held
// open, and the frequency the counts give when they may be trusted.
struct ReadingRecord {
  // Reference counts of 10 us, and converter periods, while the gate was
  // open.
  uint16_t referenceCount = 0;
  uint16_t converterCount = 0;
  // The gate asked for; the reference count says how long it stayed open.
  int64_t gateMilliseconds = 0;
  std::optional<double> hertz;
  // Why it gave none: "timed out" (the gate did not close in time), "over
  // range" (the reference counter ran round), "no count" (a count of 0);
  // empty when it gave one.
  QString fault;
};

struct MeasurementRecord {
  // Unique in the plan; a sweep's derived values are "<sweep>.gain",
  // "<sweep>.offset", "<sweep>.max_residual", "<sweep>.monotonic".
  QString name;
  int stepIndex = 0;
  // The module's outputs while it was taken.
  uint16_t dacCode = 0;
  uint8_t modeByte = 0;
  // None when no reading gave one (the converter did not answer): a FAIL.
  std::optional<double> value;
  // "Hz", "Hz/mV", "" for a control byte or a yes/no.
  QString unit;
  // Inclusive; either side may be open.
  std::optional<double> low;
  std::optional<double> high;
  // A control byte's accepted values (any of them passes), instead of low
  // and high.
  std::vector<int> expected;
  int readings = 0;
  std::optional<double> standardDeviation;
  // The gate each reading held open; none for a control byte, and in runs
  // stored before gates were kept.
  std::optional<int64_t> gateMilliseconds;
  // The expanded uncertainty of value (k = 2), in its unit; none for a
  // control byte and a yes/no.
  std::optional<double> uncertainty;
  // None for a measurement the plan keeps without judging.
  std::optional<Outcome> outcome = Outcome::Pass;
  // A pass whose value lies between a limit and its marginal bound.
  bool marginal = false;
  // Why it failed without its readings being judged ("no signal"), empty
  // otherwise.
  QString reason;
  // Each reading a measure step took, on its mean; none on its standard
  // deviation (the same readings), a control byte, a sweep's values (its
  // points have them), nor in runs stored before readings were kept.
  std::vector<ReadingRecord> rawReadings{};
};

// "PASS", "FAIL", or "RECORDED" for a measurement kept without a verdict.
QString measurementOutcomeName(const std::optional<Outcome>& outcome);
// The same back; an unknown name is a FAIL, as no record says otherwise.
std::optional<Outcome> measurementOutcomeNamed(const QString& name);

struct SweepPoint {
  uint16_t dacCode = 0;
  double millivolts = 0;
  // The mean of the point's readings; none when none gave a frequency.
  std::optional<double> hertz;
  // Each reading taken at the point; none in runs stored before readings
  // were kept.
  std::vector<ReadingRecord> rawReadings{};
};

struct SweepRecord {
  QString name;
  int stepIndex = 0;
  std::vector<SweepPoint> points;
  // The straight line through the points, when two or more have a value.
  std::optional<double> gainHertzPerMillivolt;
  std::optional<double> offsetHertz;
};

struct TestRecord {
  // Lowercase UUID text, made when the run starts.
  QString runId;
  QString serial;
  PlanIdentity plan;
  // The plan file's text, stored once per hash.
  QString planText;
  QString station;
  // As typed, and the login that ran the program.
  QString operatorName;
  QString login;
  // The work order or lot the line lead set, as typed; empty when none was,
  // and in runs stored before work orders were kept.
  QString workOrder;
  QString programVersion;
  bool simulated = false;
  // The simulated unit's options, as given; empty on hardware.
  QString simulatedUnit;
  // Asked for as an engineering run, whatever its plan's approval.
  bool engineering = false;
  // The reference oscillator's stated accuracy, +/- ppm, as the site's
  // settings gave it when the run began.
  double referenceAccuracyPpm = 0;
  // UTC, milliseconds since the epoch; ended is 0 while it runs.
  int64_t startedMs = 0;
  int64_t endedMs = 0;
  // None while the run is in progress, or in the store when it never
  // finished (killed, power cut): an incomplete run.
  std::optional<Outcome> outcome;
  // Why, for ERROR and ABORTED, and for a FAIL whose plan ended the run at
  // its first failure before its last step; empty otherwise.
  QString reason;
  std::vector<StepRecord> steps;
  std::vector<MeasurementRecord> measurements;
  std::vector<SweepRecord> sweeps;
};

// A run whose plan was not approved, or that was asked for as one: kept
// apart from the production runs (yields, attempts). For a TestRecord or a
// RunSummary.
template <typename Run>
bool isEngineeringRun(const Run& run) {
  return !run.plan.approved || run.engineering;
}

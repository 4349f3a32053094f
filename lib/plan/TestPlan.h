// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A written test plan as plain data: what the quality engineer approved, step
// by step, with each measurement's limits and unit. PlanFile reads it from
// its TOML file; the runner carries it out.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "Dulo517Module.h"

enum class StepKind { Reset, ControlByte, Mode, Dac, Measure, Sweep };

// "reset", "control_byte", "mode", "dac", "measure", "sweep": the plan
// file's names.
QString stepKindName(StepKind kind);
std::optional<StepKind> stepKindNamed(const QString& name);

// Inclusive; either side may be open.
struct Bounds {
  std::optional<double> low;
  std::optional<double> high;

  bool contains(double value) const { return (!low || value >= *low) && (!high || value <= *high); }
};

// How a value is held to its limits, after ILAC-G8: "simple", the value
// alone; "guarded", the value at least its expanded uncertainty inside each
// limit, so that a unit passed is in its limits with 95 % confidence or more.
enum class DecisionRule { Simple, Guarded };

QString decisionRuleName(DecisionRule rule);
std::optional<DecisionRule> decisionRuleNamed(const QString& name);

struct PlanStep {
  StepKind kind = StepKind::Reset;
  // Where the step's table begins in its file, for messages.
  int line = 0;
  // The measurement's name: control_byte, measure and sweep.
  QString name;
  // measure and sweep, optional: the plan's words for the technician, and
  // for the repair bench when the step fails.
  QString title;
  QString hint;
  // control_byte: the values that pass.
  std::vector<int> expected;
  // mode: bits 0 to 3.
  uint8_t modeByte = 0;
  // dac: the code written; sweep: the codes, in order.
  uint16_t dacCode = 0;
  std::vector<uint16_t> codes;
  // dac and sweep: the wait after each DAC write.
  int settleMilliseconds = 0;
  // measure, and sweep at each code.
  int readings = 1;
  // measure and sweep: each reading's gate, 1 to 655 ms.
  int64_t gateMilliseconds = kDefaultGateMilliseconds;
  // measure and sweep: values kept in the record, never judged; such a
  // step has no limits.
  bool recordOnly = false;
  // measure: on the readings' mean, and on their standard deviation.
  Bounds hertz;
  std::optional<double> maxStandardDeviationHertz;
  // sweep: on the straight line through its points.
  Bounds gainHertzPerMillivolt;
  Bounds offsetHertz;
  // Inside the limits above, on a side that has one: a value that passes
  // between a limit and its marginal bound passes marked marginal.
  Bounds marginalHertz;
  Bounds marginalGainHertzPerMillivolt;
  Bounds marginalOffsetHertz;
  std::optional<double> maxResidualHertz;
  bool monotonic = false;
};

// Whether a run goes on past a failed measurement, for a complete record,
// or ends there with FAIL, so that a dead unit leaves the fixture in
// seconds: the plan file's "never" and "first-fail".
enum class StopPolicy { Never, FirstFail };

QString stopPolicyName(StopPolicy policy);
std::optional<StopPolicy> stopPolicyNamed(const QString& name);

struct TestPlan {
  QString name;
  QString version;
  QString partNumber;
  // A regular expression the whole serial must match; empty: any serial.
  QString serialPattern;
  // A serial the pattern takes, shown after a mis-scan; empty: none given.
  QString serialExample;
  StopPolicy stop = StopPolicy::Never;
  DecisionRule decisionRule = DecisionRule::Simple;
  // The production runs a serial may fail under a plan of this name before
  // it is refused another; none: no limit.
  std::optional<int> maxAttempts;
  std::vector<PlanStep> steps;
};

// What a measurement's value is.
enum class Quantity {
  ControlByte,
  MeanHertz,
  StandardDeviationHertz,
  GainHertzPerMillivolt,
  OffsetHertz,
  MaxResidualHertz,
  // 1 when every point is above the one before, 0 when not.
  Monotonic,
};

struct PlanMeasurement {
  // The step's name, or for a derived value "<step>.sd", "<step>.gain",
  // "<step>.offset", "<step>.max_residual", "<step>.monotonic".
  QString name;
  int stepIndex = 0;
  Quantity quantity = Quantity::MeanHertz;
  // "Hz", "Hz/mV", or empty for a control byte and a yes/no.
  QString unit;
  Bounds limits;
  // A control byte's passing values instead of limits.
  std::vector<int> expected;
  // Kept, never judged: neither a pass nor a fail.
  bool recordOnly = false;
  // Inside limits: a pass beyond it, towards a limit, is marginal.
  Bounds marginal = {};

  bool passes(double value) const;
  bool isMarginal(double value) const;
};

// Every measurement of the plan in step order.
std::vector<PlanMeasurement> planMeasurements(const TestPlan& plan);

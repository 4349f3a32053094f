// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestPlan.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Translates between the plan file's words and the enums through one table per enum, and flattens
// a plan's steps into the list of values they yield. planMeasurements walks the steps,
// addMeasurements appends the entries each kind calls for, and a second pass settles which entries
// are record-only. A PlanMeasurement then judges a value from its own fields, without going back
// to its step.
constexpr std::array<std::pair<StepKind, const char*>, 6> kindNames{{
    {StepKind::Reset, "reset"},
    {StepKind::ControlByte, "control_byte"},
    {StepKind::Mode, "mode"},
    {StepKind::Dac, "dac"},
    {StepKind::Measure, "measure"},
    {StepKind::Sweep, "sweep"},
}};

constexpr std::array<std::pair<StopPolicy, const char*>, 2> stopNames{{
    {StopPolicy::Never, "never"},
    {StopPolicy::FirstFail, "first-fail"},
}};

constexpr std::array<std::pair<DecisionRule, const char*>, 2> ruleNames{{
    {DecisionRule::Simple, "simple"},
    {DecisionRule::Guarded, "guarded"},
}};

const QString kHertz = QStringLiteral("Hz");

// A plan file's word for a value, and the value a word stands for.
template <typename Value, size_t Size>
QString nameIn(const std::array<std::pair<Value, const char*>, Size>& names, Value value) {
  for (const auto& [known, name] : names) {
    if (known == value) {
      return QString::fromLatin1(name);
    }
  }
  // A value without a row in its table gives a null QString, so a new enumerator needs its row as
  // well.
  return {};
}

template <typename Value, size_t Size>
std::optional<Value> valueIn(const std::array<std::pair<Value, const char*>, Size>& names,
                             const QString& name) {
  for (const auto& [value, text] : names) {
    // The comparison is exact, case included: "Sweep" finds nothing and gives nullopt.
    if (name == QLatin1String(text)) {
      return value;
    }
  }
  return std::nullopt;
}

// Leaves marginal open on both sides; a caller that has marginal bounds sets them on the entry
// after appending it.
PlanMeasurement derived(const PlanStep& step, int index, const char* suffix, Quantity quantity,
                        const QString& unit, Bounds limits) {
  return {step.name + QLatin1Char('.') + QLatin1String(suffix), index, quantity, unit, limits, {}};
}

// Reset, mode and dac steps yield no value, so they fall to the default and append nothing;
// stepIndex can therefore skip numbers.
void addMeasurements(const PlanStep& step, int index, std::vector<PlanMeasurement>& list) {
  switch (step.kind) {
    case StepKind::ControlByte:
      list.push_back({step.name, index, Quantity::ControlByte, QString(), {}, step.expected});
      break;
    case StepKind::Measure:
      list.push_back({step.name, index, Quantity::MeanHertz, kHertz, step.hertz, {}});
      // back() is the mean's entry just here; after the standard deviation is appended it would be
      // that one.
      list.back().marginal = step.marginalHertz;
      if (step.maxStandardDeviationHertz) {
        list.push_back(derived(step, index, "sd", Quantity::StandardDeviationHertz, kHertz,
                               {std::nullopt, step.maxStandardDeviationHertz}));
      }
      break;
    case StepKind::Sweep:
      list.push_back(derived(step, index, "gain", Quantity::GainHertzPerMillivolt,
                             QStringLiteral("Hz/mV"), step.gainHertzPerMillivolt));
      list.back().marginal = step.marginalGainHertzPerMillivolt;
      list.push_back(
          derived(step, index, "offset", Quantity::OffsetHertz, kHertz, step.offsetHertz));
      list.back().marginal = step.marginalOffsetHertz;
      if (step.maxResidualHertz) {
        list.push_back(derived(step, index, "max_residual", Quantity::MaxResidualHertz, kHertz,
                               {std::nullopt, step.maxResidualHertz}));
      }
      if (step.monotonic) {
        // Both bounds are 1 and inclusive, so a monotonic sweep's 1 passes and a 0 fails.
        list.push_back(derived(step, index, "monotonic", Quantity::Monotonic, QString(), {1, 1}));
      }
      break;
    default:
      break;
  }
}

}  // namespace

QString stepKindName(StepKind kind) { return nameIn(kindNames, kind); }

std::optional<StepKind> stepKindNamed(const QString& name) { return valueIn(kindNames, name); }

QString stopPolicyName(StopPolicy policy) { return nameIn(stopNames, policy); }

std::optional<StopPolicy> stopPolicyNamed(const QString& name) { return valueIn(stopNames, name); }

QString decisionRuleName(DecisionRule rule) { return nameIn(ruleNames, rule); }

std::optional<DecisionRule> decisionRuleNamed(const QString& name) {
  return valueIn(ruleNames, name);
}

bool PlanMeasurement::passes(double value) const {
  if (quantity == Quantity::ControlByte) {
    return std::find(expected.begin(), expected.end(), static_cast<int>(value)) != expected.end();
  }
  return limits.contains(value);
}

bool PlanMeasurement::isMarginal(double value) const {
  // Strict, and blind to the limits: with a low limit of 10 and a marginal low of 12, 11 is
  // marginal and 12 is not, but a failing 9 returns true too. The answer means something only for
  // a value that passes.
  return (marginal.low && value < *marginal.low) || (marginal.high && value > *marginal.high);
}

std::vector<PlanMeasurement> planMeasurements(const TestPlan& plan) {
  std::vector<PlanMeasurement> list;
  for (size_t index = 0; index < plan.steps.size(); ++index) {
    addMeasurements(plan.steps[index], static_cast<int>(index), list);
  }
  // A value the plan sets no limit on, such as a sweep's gain where only its
  // residual is limited, is kept but never counted as a pass.
  for (PlanMeasurement& measurement : list) {
    const bool unlimited =
        !measurement.limits.low && !measurement.limits.high && measurement.expected.empty();
    // A record-only step passes its flag to each value derived from it. A control byte with no
    // expected values counts as unlimited as well.
    measurement.recordOnly =
        plan.steps[static_cast<size_t>(measurement.stepIndex)].recordOnly || unlimited;
  }
  return list;
}

#include "TestPlan.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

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

const QString kHertz = QStringLiteral("Hz");

PlanMeasurement derived(const PlanStep& step, int index, const char* suffix, Quantity quantity,
                        const QString& unit, Bounds limits) {
  return {step.name + QLatin1Char('.') + QLatin1String(suffix), index, quantity, unit, limits, {}};
}

void addMeasurements(const PlanStep& step, int index, std::vector<PlanMeasurement>& list) {
  switch (step.kind) {
    case StepKind::ControlByte:
      list.push_back({step.name, index, Quantity::ControlByte, QString(), {}, step.expected});
      break;
    case StepKind::Measure:
      list.push_back({step.name, index, Quantity::MeanHertz, kHertz, step.hertz, {}});
      if (step.maxStandardDeviationHertz) {
        list.push_back(derived(step, index, "sd", Quantity::StandardDeviationHertz, kHertz,
                               {std::nullopt, step.maxStandardDeviationHertz}));
      }
      break;
    case StepKind::Sweep:
      list.push_back(derived(step, index, "gain", Quantity::GainHertzPerMillivolt,
                             QStringLiteral("Hz/mV"), step.gainHertzPerMillivolt));
      list.push_back(
          derived(step, index, "offset", Quantity::OffsetHertz, kHertz, step.offsetHertz));
      if (step.maxResidualHertz) {
        list.push_back(derived(step, index, "max_residual", Quantity::MaxResidualHertz, kHertz,
                               {std::nullopt, step.maxResidualHertz}));
      }
      if (step.monotonic) {
        list.push_back(derived(step, index, "monotonic", Quantity::Monotonic, QString(), {1, 1}));
      }
      break;
    default:
      break;
  }
}

}  // namespace

QString stepKindName(StepKind kind) {
  for (const auto& [value, name] : kindNames) {
    if (value == kind) {
      return QString::fromLatin1(name);
    }
  }
  return {};
}

std::optional<StepKind> stepKindNamed(const QString& name) {
  for (const auto& [value, text] : kindNames) {
    if (name == QLatin1String(text)) {
      return value;
    }
  }
  return std::nullopt;
}

QString stopPolicyName(StopPolicy policy) {
  for (const auto& [value, name] : stopNames) {
    if (value == policy) {
      return QString::fromLatin1(name);
    }
  }
  return {};
}

std::optional<StopPolicy> stopPolicyNamed(const QString& name) {
  for (const auto& [value, text] : stopNames) {
    if (name == QLatin1String(text)) {
      return value;
    }
  }
  return std::nullopt;
}

bool PlanMeasurement::passes(double value) const {
  if (quantity == Quantity::ControlByte) {
    return std::find(expected.begin(), expected.end(), static_cast<int>(value)) != expected.end();
  }
  return limits.contains(value);
}

std::vector<PlanMeasurement> planMeasurements(const TestPlan& plan) {
  std::vector<PlanMeasurement> list;
  for (size_t index = 0; index < plan.steps.size(); ++index) {
    addMeasurements(plan.steps[index], static_cast<int>(index), list);
  }
  for (PlanMeasurement& measurement : list) {
    measurement.recordOnly = plan.steps[static_cast<size_t>(measurement.stepIndex)].recordOnly;
  }
  return list;
}

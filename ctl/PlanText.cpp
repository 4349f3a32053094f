#include "PlanText.h"

#include <QStringList>

#include "Dulo517Module.h"
#include "MeasurementText.h"
#include "RegisterMap.h"

namespace {

constexpr int kNameColumn = 24;
constexpr int kStepColumn = 32;
constexpr int kValueColumn = 12;
constexpr int kUnitColumn = 6;
constexpr int kLimitsColumn = 22;

QString codeText(uint16_t code) {
  return QStringLiteral("DAC %1 (%2 mV)").arg(code).arg(dacMillivolts(code));
}

QString modeText(uint8_t modeByte) {
  QStringList bits;
  for (int bit = 0; bit < 4; ++bit) {
    if ((modeByte >> bit) & 1) {
      bits << QStringLiteral("d%1").arg(bit);
    }
  }
  return QStringLiteral("mode %1 (%2)")
      .arg(modeByte)
      .arg(bits.isEmpty() ? QStringLiteral("no bits") : bits.join(QLatin1Char(' ')));
}

QString sweepText(const PlanStep& step) {
  return QStringLiteral("%1 points from %2 to %3, %4 readings each, settle %5 ms")
      .arg(step.codes.size())
      .arg(codeText(step.codes.front()), codeText(step.codes.back()))
      .arg(step.readings)
      .arg(step.settleMilliseconds);
}

QString stepDetail(const PlanStep& step) {
  switch (step.kind) {
    case StepKind::Reset:
      return QStringLiteral("mode 0, then %1").arg(codeText(dulo517::kDacZeroVolt));
    case StepKind::ControlByte:
      return QStringLiteral("read the control byte once");
    case StepKind::Mode:
      return modeText(step.modeByte);
    case StepKind::Dac:
      return QStringLiteral("%1, settle %2 ms")
          .arg(codeText(step.dacCode))
          .arg(step.settleMilliseconds);
    case StepKind::Measure:
      return QStringLiteral("%1 readings, the verdict on their mean").arg(step.readings);
    case StepKind::Sweep:
      return sweepText(step);
  }
  return {};
}

}  // namespace

QString limitsText(const Bounds& limits, const std::vector<int>& expected) {
  return limitsText(limits.low, limits.high, expected);
}

QString resolvedPlanText(const PlanFile& file) {
  const TestPlan& plan = file.plan;
  QString text = QStringLiteral("plan: %1\nversion: %2\n").arg(plan.name, plan.version);
  text += QStringLiteral("part number: %1\n")
              .arg(plan.partNumber.isEmpty() ? QStringLiteral("(none)") : plan.partNumber);
  text += QStringLiteral("serial pattern: %1\n")
              .arg(plan.serialPattern.isEmpty() ? QStringLiteral("(any)") : plan.serialPattern);
  text += QStringLiteral("steps:\n");
  for (size_t index = 0; index < plan.steps.size(); ++index) {
    const PlanStep& step = plan.steps[index];
    const QString title = (stepKindName(step.kind) + QLatin1Char(' ') + step.name).trimmed();
    text += QStringLiteral("  %1 %2 %3\n")
                .arg(QString::number(index + 1).rightJustified(2), title.leftJustified(kStepColumn),
                     stepDetail(step));
  }
  text += QStringLiteral("measurements:\n");
  for (const PlanMeasurement& measurement : planMeasurements(plan)) {
    text += QStringLiteral("  %1 step %2  %3 %4\n")
                .arg(measurement.name.leftJustified(kNameColumn),
                     QString::number(measurement.stepIndex + 1).rightJustified(2),
                     measurement.unit.leftJustified(kUnitColumn),
                     limitsText(measurement.limits, measurement.expected));
  }
  return text + QStringLiteral("sha256: %1\n").arg(file.sha256);
}

QString measurementLine(const MeasurementRecord& measurement) {
  const QString limits = limitsText({measurement.low, measurement.high}, measurement.expected);
  return QStringLiteral("%1 %2 %3 %4 %5\n")
      .arg(measurement.name.leftJustified(kNameColumn),
           measurementValueText(measurement).rightJustified(kValueColumn),
           measurement.unit.leftJustified(kUnitColumn), limits.leftJustified(kLimitsColumn),
           outcomeName(measurement.outcome));
}

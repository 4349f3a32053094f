// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlanText.h"

#include <QStringList>

#include "Dulo517Module.h"
#include "MeasurementText.h"
#include "PlanTime.h"
#include "RegisterMap.h"

namespace {

// Turns a parsed plan, or one stored measurement, into aligned plain text. The plan text is built
// from top to bottom: header fields, times, one line a step, one line a measurement, then the
// file's hash. Small helpers supply the fragments and keep no state, so they can be called in any
// order. The widths below are minimums: padding never cuts, so a longer name pushes the rest of
// its line to the right.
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
  // Only the low four bits are named: 5 gives "mode 5 (d0 d2)", while 16 gives "mode 16 (no bits)"
  // although the number itself is not zero.
  for (int bit = 0; bit < 4; ++bit) {
    if ((modeByte >> bit) & 1) {
      bits << QStringLiteral("d%1").arg(bit);
    }
  }
  return QStringLiteral("mode %1 (%2)")
      .arg(modeByte)
      .arg(bits.isEmpty() ? QStringLiteral("no bits") : bits.join(QLatin1Char(' ')));
}

QString recordOnlyText(const PlanStep& step) {
  return step.recordOnly ? QStringLiteral(", recorded only") : QString();
}

// The step must hold at least one code, because front() and back() are undefined on an empty list.
// The last marker follows "ms" without a space, as recordOnlyText() brings its own comma.
QString sweepText(const PlanStep& step) {
  return QStringLiteral("%1 points from %2 to %3, %4 readings each, gate %5 ms, settle %6 ms%7")
      .arg(step.codes.size())
      .arg(codeText(step.codes.front()), codeText(step.codes.back()))
      .arg(step.readings)
      .arg(step.gateMilliseconds)
      .arg(step.settleMilliseconds)
      .arg(recordOnlyText(step));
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
      return QStringLiteral("%1 readings, gate %2 ms, the verdict on their mean%3")
          .arg(step.readings)
          .arg(step.gateMilliseconds)
          .arg(recordOnlyText(step));
    case StepKind::Sweep:
      return sweepText(step);
  }
  // Reached only by a value outside the cases above. Without a default label, compilers can warn
  // when a new StepKind has no case here.
  return {};
}

// "2.5 s", "21 min 3 s".
QString durationText(int64_t milliseconds) {
  constexpr int64_t kMinute = 60000;
  if (milliseconds < kMinute) {
    return QStringLiteral("%1 s").arg(static_cast<double>(milliseconds) / 1000, 0, 'f', 1);
  }
  // The remainder is taken before the division, and both drop fractions: 1263000 ms gives 21 min,
  // 63000 is not reached, and the 3000 left over gives 3 s.
  return QStringLiteral("%1 min %2 s")
      .arg(milliseconds / kMinute)
      .arg(milliseconds % kMinute / 1000);
}

QString stopText(StopPolicy stop) {
  return stop == StopPolicy::FirstFail
             ? QStringLiteral("first-fail (the run ends at its first failing measurement)")
             : QStringLiteral("never (every step runs, for a complete record)");
}

// From the plan's waits alone: what a good unit, the slowest unit and a
// dead one keep the fixture busy for.
QString timeText(const TestPlan& plan) {
  const PlanTime time = planTime(plan);
  // Unlike the other helpers this returns whole lines, each with its line end, so the caller
  // appends it without framing.
  return QStringLiteral(
             "time per unit: about %1 (gates and settle waits)\n"
             "time for a dead unit (no signal): at most %2\n"
             "time at worst: %3 (every reading waiting out its %4 ms poll bound)\n")
      .arg(durationText(time.expectedMs), durationText(time.deadUnitMs), durationText(time.worstMs))
      .arg(kCloseBoundMilliseconds);
}

// ", marginal outside 1960 to 2040", ", marginal below 1960"; empty
// without marginal bounds.
QString marginalBoundsText(const Bounds& marginal) {
  // Both bounds are tested first; otherwise a pair would print only its low side. The tests ask
  // whether a bound is present, not whether it is nonzero.
  if (marginal.low && marginal.high) {
    return QStringLiteral(", marginal outside %1 to %2")
        .arg(limitText(*marginal.low), limitText(*marginal.high));
  }
  if (marginal.low) {
    return QStringLiteral(", marginal below ") + limitText(*marginal.low);
  }
  if (marginal.high) {
    return QStringLiteral(", marginal above ") + limitText(*marginal.high);
  }
  return {};
}

QString judgedText(const PlanMeasurement& measurement) {
  // Tested before the limits, so a recorded step prints none even if the plan gives it some.
  if (measurement.recordOnly) {
    return QStringLiteral("recorded only, not judged");
  }
  return limitsText(measurement.limits.low, measurement.limits.high, measurement.expected) +
         marginalBoundsText(measurement.marginal);
}

}  // namespace

QString limitsText(const Bounds& limits, const std::vector<int>& expected) {
  return limitsText(limits.low, limits.high, expected);
}

QString resolvedPlanText(const PlanFile& file) {
  const TestPlan& plan = file.plan;
  // Name and version go in through one arg() call, which fills both markers in a single pass. With
  // chained calls, a "%2" inside the name would be taken for a marker.
  QString text = QStringLiteral("plan: %1\nversion: %2\n").arg(plan.name, plan.version);
  text += QStringLiteral("part number: %1\n")
              .arg(plan.partNumber.isEmpty() ? QStringLiteral("(none)") : plan.partNumber);
  text += QStringLiteral("serial pattern: %1\n")
              .arg(plan.serialPattern.isEmpty() ? QStringLiteral("(any)") : plan.serialPattern);
  text += QStringLiteral("stop: %1\n").arg(stopText(plan.stop));
  text += QStringLiteral("decision rule: %1\n")
              .arg(decisionRuleText(decisionRuleName(plan.decisionRule)));
  // The inner text is complete before it goes into the outer one; only a plan with a limit set has
  // the number read.
  text += QStringLiteral("max attempts: %1\n")
              .arg(plan.maxAttempts ? QStringLiteral("%1 (a serial that failed as many production "
                                                     "runs of this plan is not tested again)")
                                          .arg(*plan.maxAttempts)
                                    : QStringLiteral("(no limit)"));
  text += timeText(plan);
  text += QStringLiteral("steps:\n");
  for (size_t index = 0; index < plan.steps.size(); ++index) {
    const PlanStep& step = plan.steps[index];
    const QString title = (stepKindName(step.kind) + QLatin1Char(' ') + step.name).trimmed();
    // Steps count from 1 in print and from 0 in the vector. The measurement list below adds 1 to
    // stepIndex as well, so its "step 3" is the third line here.
    text += QStringLiteral("  %1 %2 %3\n")
                .arg(QString::number(index + 1).rightJustified(2), title.leftJustified(kStepColumn),
                     stepDetail(step));
  }
  text += QStringLiteral("measurements:\n");
  for (const PlanMeasurement& measurement : planMeasurements(plan)) {
    text += QStringLiteral("  %1 step %2  %3 %4\n")
                .arg(measurement.name.leftJustified(kNameColumn),
                     QString::number(measurement.stepIndex + 1).rightJustified(2),
                     measurement.unit.leftJustified(kUnitColumn), judgedText(measurement));
  }
  // The hash is printed as the reading of the file left it, not computed again from the resolved
  // plan.
  return text + QStringLiteral("sha256: %1\n").arg(file.sha256);
}

QString measurementLine(const MeasurementRecord& measurement) {
  const QString limits = limitsText({measurement.low, measurement.high}, measurement.expected);
  // The reason carries its own leading space, so a line without one ends directly after the
  // verdict.
  const QString reason =
      measurement.reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(measurement.reason);
  return QStringLiteral("%1 %2 %3 %4 %5%6\n")
      .arg(measurement.name.leftJustified(kNameColumn),
           measurementValueText(measurement).rightJustified(kValueColumn),
           measurement.unit.leftJustified(kUnitColumn), limits.leftJustified(kLimitsColumn),
           measurementVerdictText(measurement), reason);
}

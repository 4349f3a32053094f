// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordText.h"

#include <QStringList>

#include "MeasurementText.h"
#include "MessageText.h"
#include "RecordTime.h"
#include "ResultsText.h"

namespace {

// The value as a message quotes it: a record may be older than the rule of
// names, or written by another program.
QString line(const QString& label, const QString& value) {
  // Pads the label to 16 characters, so values line up: "Serial" gets 10 spaces. A label of 16 or
  // more would run straight into its value. Escaping happens here for the whole value, so callers
  // hand over raw text.
  return label.leftJustified(16) + escapedForMessage(value) + QLatin1Char('\n');
}

QString planText(const TestRecord& record) {
  const PlanIdentity& plan = record.plan;
  QString approval = plan.approved ? QStringLiteral("approved")
                                   : QStringLiteral("not approved: an engineering run");
  // Added only for an approved plan, since the other wording already calls the run an engineering
  // one.
  if (plan.approved && record.engineering) {
    approval += QStringLiteral("; an engineering run, as asked");
  }
  // One arg() call with all three texts replaces the markers in a single pass, so a "%2" inside a
  // plan's name is not filled in by mistake.
  return QStringLiteral("%1, version %2, %3").arg(plan.name, plan.version, approval);
}

// The readings a step kept, on its measurements and its sweep's points.
size_t readingsOfStep(const TestRecord& record, int stepIndex) {
  size_t count = 0;
  // Goes through the whole record for each step. A step with 10 readings on its measurements and 5
  // sweep points of 3 readings each counts 25.
  for (const MeasurementRecord& m : record.measurements) {
    count += m.stepIndex == stepIndex ? m.rawReadings.size() : 0;
  }
  for (const SweepRecord& sweep : record.sweeps) {
    for (const SweepPoint& point : sweep.points) {
      // The step index is the sweep's, as points carry none of their own.
      count += sweep.stepIndex == stepIndex ? point.rawReadings.size() : 0;
    }
  }
  return count;
}

// Its number from 1, verdict, kind and name, time, and the readings it kept.
QString stepText(const TestRecord& record, const StepRecord& step) {
  // Escaped before it is padded, so that the column's width counts the characters really shown.
  const QString title = escapedForMessage(step.kind + QLatin1Char(' ') + step.name);
  const size_t readings = readingsOfStep(record, step.index);
  // Padding never cuts: a longer title moves the rest of its line to the right. Without readings
  // the line ends after "ms".
  return QStringLiteral("  %1 %2 %3 %4 ms%5\n")
      .arg(QString::number(step.index + 1).rightJustified(3),
           outcomeName(step.outcome).leftJustified(5), title.leftJustified(28),
           QString::number(step.durationMs),
           readings == 0 ? QString()
                         : QStringLiteral(", %1 reading%2 kept")
                               .arg(readings)
                               .arg(readings == 1 ? QString() : QStringLiteral("s")));
}

QString referenceText(double accuracyPpm) {
  // Zero stands for no stated accuracy, as it does after reading a null from JSON.
  return accuracyPpm > 0
             ? QStringLiteral("+/- %1 ppm, as stated for the site").arg(limitText(accuracyPpm))
             : QStringLiteral("not recorded");
}

QString outcomeText(const TestRecord& record) {
  QString text = runOutcomeText(record.outcome);
  if (const QString marginal = marginalText(record); !marginal.isEmpty()) {
    text += QStringLiteral(" (%1)").arg(marginal);
  }
  // The reason is left raw, because recordText() passes this text through line(), which escapes
  // it.
  return record.reason.isEmpty() ? text : text + QStringLiteral(": ") + record.reason;
}

// Its verdict, name, value and limits, then its uncertainty, the gate and
// why it failed without its readings, when it has them.
QString measurementText(const MeasurementRecord& m) {
  // Trimming drops the space left over when there is no unit.
  const QString value =
      (measurementValueText(m) + QLatin1Char(' ') + escapedForMessage(m.unit)).trimmed();
  // These lines don't go through line(), so the unit, name and reason are each escaped here.
  QString details = limitsText(m.low, m.high, m.expected);
  if (m.uncertainty) {
    details += QStringLiteral(", U = %1 %2 (k = 2)")
                   .arg(uncertaintyText(*m.uncertainty), escapedForMessage(m.unit));
  }
  if (m.gateMilliseconds) {
    details += QStringLiteral(", gate %1 ms").arg(*m.gateMilliseconds);
  }
  if (!m.reason.isEmpty()) {
    details += QStringLiteral(", ") + escapedForMessage(m.reason);
  }
  return QStringLiteral("  %1 %2 %3 %4\n")
      .arg(measurementVerdictText(m).leftJustified(8), escapedForMessage(m.name).leftJustified(22),
           value.leftJustified(18), details);
}

}  // namespace

// Puts the run's facts first, then its measurements and steps in the record's order. Sweep points
// get no lines of their own; their readings show only in a step's count.
QString recordText(const TestRecord& record, int runsOfSerial) {
  QString text;
  text += line(QStringLiteral("Run"), record.runId);
  text +=
      line(QStringLiteral("Serial"), QStringLiteral("%1 (%2 run%3 of this serial)")
                                         .arg(record.serial, QString::number(runsOfSerial),
                                              runsOfSerial == 1 ? QString() : QStringLiteral("s")));
  text += line(QStringLiteral("Part number"), record.plan.partNumber);
  text += line(QStringLiteral("Plan"), planText(record));
  text += line(QStringLiteral("Plan SHA-256"), record.plan.sha256);
  text += line(QStringLiteral("Decision rule"), decisionRuleText(record.plan.decisionRule));
  text += line(QStringLiteral("Reference"), referenceText(record.referenceAccuracyPpm));
  text += line(QStringLiteral("Station"), record.station);
  text += line(QStringLiteral("Operator"),
               QStringLiteral("%1 (login %2)").arg(record.operatorName, record.login));
  if (!record.workOrder.isEmpty()) {
    text += line(QStringLiteral("Work order"), record.workOrder);
  }
  text += line(QStringLiteral("Program"), record.programVersion);
  if (record.simulated) {
    text += line(QStringLiteral("Module"), QStringLiteral("SIMULATED ") + record.simulatedUnit);
  }
  text += line(QStringLiteral("Started"), localTimeReadable(record.startedMs));
  // The outcome decides, not endedMs, which is 0 in an incomplete record read from JSON and would
  // print as a real time.
  text += line(QStringLiteral("Ended"),
               record.outcome ? localTimeReadable(record.endedMs) : QStringLiteral("never"));
  text += line(QStringLiteral("Outcome"), outcomeText(record));
  text += QStringLiteral("\nMeasurements:\n");
  for (const MeasurementRecord& m : record.measurements) {
    text += measurementText(m);
  }
  text += QStringLiteral("\nSteps:\n");
  for (const StepRecord& step : record.steps) {
    text += stepText(record, step);
  }
  return text;
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeasurementExport.h"

#include <QStringList>

#include "RecordTime.h"
#include "ResultsText.h"

namespace {

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// The run's columns, before the step's.
constexpr qsizetype kRunColumns = 12;

// From the step on: a sweep point as a measurement of its own,
// "transfer.point_3", with its mean for a value, its DAC code and
// millivolts, and neither limits nor a verdict.
QStringList pointFields(const MeasurementRow& row) {
  const SweepPoint& point = *row.point;
  const QString name =
      QStringLiteral("%1.point_%2").arg(row.measurement.name).arg(row.pointIndex + 1);
  // No low, high, expected, readings, standard deviation, outcome, gate,
  // reason, uncertainty nor marginal mark of its own; the run's decision
  // rule.
  return {QString::number(row.measurement.stepIndex + 1),
          csvField(name),
          numberText(point.hertz),
          QStringLiteral("Hz"),
          {},
          {},
          {},
          {},
          {},
          {},
          {},
          {},
          {},
          {},
          csvField(row.run.plan.decisionRule),
          QString::number(point.dacCode),
          numberText(point.millivolts)};
}

}  // namespace

QString measurementCsvHeader() {
  return QStringLiteral(
      "run_id,serial,part_number,plan,plan_version,plan_sha256,station,operator,started,run_"
      "outcome,"
      "engineering,simulated,step,measurement,value,unit,low,high,expected,readings,"
      "standard_deviation,outcome,gate_ms,reason,uncertainty,marginal,decision_rule,dac_code,"
      "mv,work_order\n");
}

QString measurementCsvLine(const MeasurementRow& row) {
  const RunSummary& run = row.run;
  const MeasurementRecord& m = row.measurement;
  // Text through csvField(); numbers, times and the program's own words as
  // they are, so that a negative value stays a number.
  const QStringList fields = {csvField(run.runId),
                              csvField(run.serial),
                              csvField(run.plan.partNumber),
                              csvField(run.plan.name),
                              csvField(run.plan.version),
                              csvField(run.plan.sha256),
                              csvField(run.station),
                              csvField(run.operatorName),
                              localTimeText(run.startedMs),
                              runOutcomeText(run.outcome),
                              yesNo(isEngineeringRun(run)),
                              yesNo(run.simulated),
                              QString::number(m.stepIndex + 1),
                              csvField(m.name),
                              numberText(m.value),
                              csvField(m.unit),
                              numberText(m.low),
                              numberText(m.high),
                              expectedText(m.expected),
                              QString::number(m.readings),
                              numberText(m.standardDeviation),
                              measurementOutcomeName(m.outcome),
                              m.gateMilliseconds ? QString::number(*m.gateMilliseconds) : QString(),
                              csvField(m.reason),
                              numberText(m.uncertainty),
                              yesNo(m.marginal),
                              csvField(run.plan.decisionRule),
                              QString::number(m.dacCode),
                              QString()};
  // The work order last: sheets made before it was kept read the other
  // columns by place.
  QStringList line = row.point ? fields.mid(0, kRunColumns) + pointFields(row) : fields;
  line << csvField(run.workOrder);
  return line.join(QLatin1Char(',')) + QLatin1Char('\n');
}

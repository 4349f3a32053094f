#include "MeasurementExport.h"

#include <QStringList>

#include "RecordTime.h"
#include "ResultsText.h"

namespace {

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

}  // namespace

QString measurementCsvHeader() {
  return QStringLiteral(
      "run_id,serial,part_number,plan,plan_version,plan_sha256,station,operator,started,run_"
      "outcome,"
      "engineering,simulated,step,measurement,value,unit,low,high,expected,readings,"
      "standard_deviation,outcome,gate_ms,reason,uncertainty,marginal,decision_rule\n");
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
                              yesNo(!run.plan.approved),
                              yesNo(run.simulated),
                              QString::number(m.stepIndex),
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
                              csvField(run.plan.decisionRule)};
  return fields.join(QLatin1Char(',')) + QLatin1Char('\n');
}

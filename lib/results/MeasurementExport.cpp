#include "MeasurementExport.h"

#include <QStringList>

#include "RecordTime.h"
#include "ResultsText.h"

namespace {

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

}  // namespace

QString measurementCsvHeader() {
  return QStringLiteral(
      "run_id,serial,part_number,plan,plan_version,station,operator,started,run_outcome,"
      "engineering,simulated,step,measurement,value,unit,low,high,expected,readings,"
      "standard_deviation,outcome,gate_ms,reason\n");
}

QString measurementCsvLine(const MeasurementRow& row) {
  const RunSummary& run = row.run;
  const MeasurementRecord& m = row.measurement;
  const QStringList fields = {run.runId,
                              run.serial,
                              run.plan.partNumber,
                              run.plan.name,
                              run.plan.version,
                              run.station,
                              run.operatorName,
                              localTimeText(run.startedMs),
                              runOutcomeText(run.outcome),
                              yesNo(!run.plan.approved),
                              yesNo(run.simulated),
                              QString::number(m.stepIndex),
                              m.name,
                              numberText(m.value),
                              m.unit,
                              numberText(m.low),
                              numberText(m.high),
                              expectedText(m.expected),
                              QString::number(m.readings),
                              numberText(m.standardDeviation),
                              measurementOutcomeName(m.outcome),
                              m.gateMilliseconds ? QString::number(*m.gateMilliseconds) : QString(),
                              m.reason};
  QStringList quoted;
  for (const QString& field : fields) {
    quoted << csvField(field);
  }
  return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
}

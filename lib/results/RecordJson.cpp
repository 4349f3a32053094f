#include "RecordJson.h"

#include <QJsonArray>

#include "RecordTime.h"

namespace {

QJsonValue orNull(const std::optional<double>& value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The run as a run, apart from the unit's verdict.
QString statusOf(const TestRecord& record) {
  if (!record.outcome) {
    return QStringLiteral("INCOMPLETE");
  }
  switch (*record.outcome) {
    case Outcome::Pass:
    case Outcome::Fail:
      return QStringLiteral("COMPLETED");
    case Outcome::Error:
    case Outcome::Aborted:
      return outcomeName(*record.outcome);
  }
  return {};
}

QJsonValue verdictOf(const TestRecord& record) {
  if (record.outcome == Outcome::Pass || record.outcome == Outcome::Fail) {
    return outcomeName(*record.outcome);
  }
  return QJsonValue::Null;
}

QJsonArray stepsJson(const TestRecord& record) {
  QJsonArray steps;
  for (const StepRecord& step : record.steps) {
    steps.append(QJsonObject{{"index", step.index},
                             {"kind", step.kind},
                             {"name", step.name},
                             {"outcome", outcomeName(step.outcome)},
                             {"started", localTimeText(step.startedMs)},
                             {"duration_ms", static_cast<qint64>(step.durationMs)}});
  }
  return steps;
}

QJsonArray measurementsJson(const TestRecord& record) {
  QJsonArray measurements;
  for (const MeasurementRecord& m : record.measurements) {
    QJsonArray expected;
    for (const int value : m.expected) {
      expected.append(value);
    }
    measurements.append(QJsonObject{{"name", m.name},
                                    {"step", m.stepIndex},
                                    {"dac_code", m.dacCode},
                                    {"mode_byte", m.modeByte},
                                    {"value", orNull(m.value)},
                                    {"unit", m.unit},
                                    {"low", orNull(m.low)},
                                    {"high", orNull(m.high)},
                                    {"expected", expected},
                                    {"readings", m.readings},
                                    {"standard_deviation", orNull(m.standardDeviation)},
                                    {"outcome", outcomeName(m.outcome)}});
  }
  return measurements;
}

QJsonArray sweepsJson(const TestRecord& record) {
  QJsonArray sweeps;
  for (const SweepRecord& sweep : record.sweeps) {
    QJsonArray points;
    for (const SweepPoint& point : sweep.points) {
      points.append(QJsonObject{
          {"dac_code", point.dacCode}, {"mv", point.millivolts}, {"hz", orNull(point.hertz)}});
    }
    sweeps.append(QJsonObject{{"name", sweep.name},
                              {"step", sweep.stepIndex},
                              {"gain_hz_per_mv", orNull(sweep.gainHertzPerMillivolt)},
                              {"offset_hz", orNull(sweep.offsetHertz)},
                              {"points", points}});
  }
  return sweeps;
}

}  // namespace

QJsonObject recordToJson(const TestRecord& record) {
  return QJsonObject{
      {"format", "dulo517-test-record"},
      {"format_version", kRecordJsonVersion},
      {"run_id", record.runId},
      {"serial", record.serial},
      {"part_number", record.plan.partNumber},
      {"plan", QJsonObject{{"name", record.plan.name},
                           {"version", record.plan.version},
                           {"sha256", record.plan.sha256},
                           {"approved", record.plan.approved}}},
      {"station", record.station},
      {"operator", record.operatorName},
      {"login", record.login},
      {"program_version", record.programVersion},
      {"simulated", record.simulated},
      {"simulated_unit", record.simulatedUnit},
      {"started", localTimeText(record.startedMs)},
      {"ended",
       record.outcome ? QJsonValue(localTimeText(record.endedMs)) : QJsonValue(QJsonValue::Null)},
      {"status", statusOf(record)},
      {"verdict", verdictOf(record)},
      {"reason", record.reason},
      {"steps", stepsJson(record)},
      {"measurements", measurementsJson(record)},
      {"sweeps", sweepsJson(record)},
  };
}

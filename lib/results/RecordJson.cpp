// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordJson.h"

#include <QDateTime>
#include <QJsonArray>

#include "RecordTime.h"

namespace {

// An empty optional goes out as an explicit null, so a value of 0 stays distinct from no value.
// optionalNumber() turns that null back into an empty optional when the record is read.
QJsonValue orNull(const std::optional<double>& value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The cast settles which QJsonValue constructor is taken: where int64_t is a plain long it is
// another type than qint64, and the call would be ambiguous.
QJsonValue orNull(const std::optional<int64_t>& value) {
  return value ? QJsonValue(static_cast<qint64>(*value)) : QJsonValue(QJsonValue::Null);
}

// A run stored before it was kept has none.
QJsonValue textOrNull(const QString& text) {
  // Nothing is lost on the way back: toString() on a null gives an empty string, the same as was
  // here.
  return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The run as a run, apart from the unit's verdict.
QString statusOf(const TestRecord& record) {
  // An empty outcome has to be dealt with first, because the switch below dereferences it.
  if (!record.outcome) {
    return QStringLiteral("INCOMPLETE");
  }
  // PASS and FAIL both become COMPLETED, so the status alone can't give the outcome back;
  // outcomeOf() then looks at the verdict. ERROR and ABORTED go out under their own names and need
  // no verdict.
  switch (*record.outcome) {
    case Outcome::Pass:
    case Outcome::Fail:
      return QStringLiteral("COMPLETED");
    case Outcome::Error:
    case Outcome::Aborted:
      return outcomeName(*record.outcome);
  }
  // Reached only by a value outside the four cases. Without a default label, a compiler that
  // checks switches over enums can point here when an outcome is added.
  return {};
}

QJsonValue verdictOf(const TestRecord& record) {
  // Comparing an optional with a plain value is false when the optional is empty, so an incomplete
  // run falls through to null without a check of its own.
  if (record.outcome == Outcome::Pass || record.outcome == Outcome::Fail) {
    return outcomeName(*record.outcome);
  }
  return QJsonValue::Null;
}

// Steps are numbered from 1 as the plan's reader counts them; the record
// keeps them from 0.
int stepNumber(int index) { return index + 1; }

// Shared by measurements and sweep points. readingsFrom() reads the same five keys, so a key
// renamed here must be renamed there too.
QJsonArray readingsJson(const std::vector<ReadingRecord>& readings) {
  QJsonArray array;
  for (const ReadingRecord& reading : readings) {
    array.append(QJsonObject{{"reference_count", reading.referenceCount},
                             {"converter_count", reading.converterCount},
                             {"gate_ms", static_cast<qint64>(reading.gateMilliseconds)},
                             {"hz", orNull(reading.hertz)},
                             {"fault", reading.fault}});
  }
  return array;
}

QJsonArray stepsJson(const TestRecord& record) {
  QJsonArray steps;
  for (const StepRecord& step : record.steps) {
    // The number comes from the step's own index, not from its place in the array: steps with
    // indexes 0 and 2 are written as 1 and 3, and the gap shows that one is not there.
    steps.append(QJsonObject{{"index", stepNumber(step.index)},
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
    // Built afresh for each measurement, so one without accepted values gets an empty array, not
    // null and not its neighbour's values.
    QJsonArray expected;
    for (const int value : m.expected) {
      expected.append(value);
    }
    // The step is written as stepIndex + 1, so index 4 becomes 5, in line with the numbers in
    // stepsJson(). Both must count alike, since this number is what ties a measurement to its
    // step.
    measurements.append(QJsonObject{{"name", m.name},
                                    {"step", stepNumber(m.stepIndex)},
                                    {"dac_code", m.dacCode},
                                    {"mode_byte", m.modeByte},
                                    {"value", orNull(m.value)},
                                    {"unit", m.unit},
                                    {"low", orNull(m.low)},
                                    {"high", orNull(m.high)},
                                    {"expected", expected},
                                    {"readings", m.readings},
                                    {"standard_deviation", orNull(m.standardDeviation)},
                                    {"gate_ms", orNull(m.gateMilliseconds)},
                                    {"uncertainty", orNull(m.uncertainty)},
                                    {"outcome", measurementOutcomeName(m.outcome)},
                                    {"marginal", m.marginal},
                                    {"reason", m.reason},
                                    {"raw_readings", readingsJson(m.rawReadings)}});
  }
  return measurements;
}

QJsonArray sweepsJson(const TestRecord& record) {
  QJsonArray sweeps;
  for (const SweepRecord& sweep : record.sweeps) {
    QJsonArray points;
    for (const SweepPoint& point : sweep.points) {
      // Only hz may be null here. The code and the millivolts are plain numbers in the record, so
      // a point that gave no frequency still says where it was taken.
      points.append(QJsonObject{{"dac_code", point.dacCode},
                                {"mv", point.millivolts},
                                {"hz", orNull(point.hertz)},
                                {"raw_readings", readingsJson(point.rawReadings)}});
    }
    // Gain and offset are made null each on its own, and the points are written even when both are
    // missing.
    sweeps.append(QJsonObject{{"name", sweep.name},
                              {"step", stepNumber(sweep.stepIndex)},
                              {"gain_hz_per_mv", orNull(sweep.gainHertzPerMillivolt)},
                              {"offset_hz", orNull(sweep.offsetHertz)},
                              {"points", points}});
  }
  return sweeps;
}

}  // namespace

// Builds the whole object from the record alone and changes nothing in it. recordFromJson() is its
// mirror: a key added here is lost on the way back until it is read there.
QJsonObject recordToJson(const TestRecord& record) {
  // QJsonObject keeps its keys sorted, so the order below is for the reader of this code and not
  // for the output. The part number belongs to the plan in the record but stands at the top level
  // here. An accuracy of 0 is written as null, and the end is null without an outcome, whatever
  // endedMs holds.
  return QJsonObject{
      {"format", "dulo517-test-record"},
      {"format_version", kRecordJsonVersion},
      {"run_id", record.runId},
      {"serial", record.serial},
      {"part_number", record.plan.partNumber},
      {"plan", QJsonObject{{"name", record.plan.name},
                           {"version", record.plan.version},
                           {"sha256", record.plan.sha256},
                           {"approved", record.plan.approved},
                           {"decision_rule", textOrNull(record.plan.decisionRule)}}},
      {"station", record.station},
      {"operator", record.operatorName},
      {"login", record.login},
      {"work_order", textOrNull(record.workOrder)},
      {"program_version", record.programVersion},
      {"simulated", record.simulated},
      {"simulated_unit", record.simulatedUnit},
      {"reference_accuracy_ppm", record.referenceAccuracyPpm > 0
                                     ? QJsonValue(record.referenceAccuracyPpm)
                                     : QJsonValue(QJsonValue::Null)},
      {"engineering_asked", record.engineering},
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

namespace {

// isDouble() is true for a JSON number with or without a fraction. Null, a missing key and text
// all give none, so a number written as a string is not converted.
std::optional<double> optionalNumber(const QJsonValue& value) {
  return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// An ISO 8601 time with its offset, as localTimeText() writes it.
std::optional<int64_t> epochMs(const QJsonValue& value) {
  // The offset in the text is taken into account: 12:00:00.250+01:00 and 11:00:00.250Z give the
  // same count. Anything but a string reads as empty text, which is no valid time and so gives
  // none.
  const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
  return time.isValid() ? std::optional<int64_t>(time.toMSecsSinceEpoch()) : std::nullopt;
}

// The run's outcome from its status and verdict; none while incomplete.
std::optional<Outcome> outcomeOf(const QJsonObject& json) {
  const QString status = json.value(QLatin1String("status")).toString();
  // Only here does the verdict count; under another status it is not looked at.
  if (status == QLatin1String("COMPLETED")) {
    return outcomeFromName(json.value(QLatin1String("verdict")).toString());
  }
  // ERROR and ABORTED are outcome names themselves. INCOMPLETE takes this way too, and the record
  // comes back incomplete only because outcomeFromName() has no outcome of that name.
  return outcomeFromName(status);
}

// Records of format 1 numbered their steps from 0, as the record keeps
// them; later ones from 1.
int stepIndexOf(const QJsonValue& value, int firstStep) { return value.toInt() - firstStep; }

std::vector<ReadingRecord> readingsFrom(const QJsonValue& value) {
  std::vector<ReadingRecord> readings;
  // A missing key or a null gives an empty array, so a run stored without its readings yields an
  // empty list and no error.
  for (const auto& item : value.toArray()) {
    const QJsonObject reading = item.toObject();
    // The values go in by position, so their order must follow the fields of ReadingRecord. The
    // counts are cast because braces refuse a narrowing from int.
    readings.push_back(
        {static_cast<uint16_t>(reading.value(QLatin1String("reference_count")).toInt()),
         static_cast<uint16_t>(reading.value(QLatin1String("converter_count")).toInt()),
         reading.value(QLatin1String("gate_ms")).toInteger(),
         optionalNumber(reading.value(QLatin1String("hz"))),
         reading.value(QLatin1String("fault")).toString()});
  }
  return readings;
}

StepRecord stepFrom(const QJsonObject& json, int firstStep) {
  StepRecord step;
  step.index = stepIndexOf(json.value(QLatin1String("index")), firstStep);
  step.kind = json.value(QLatin1String("kind")).toString();
  step.name = json.value(QLatin1String("name")).toString();
  // A name that is not known reads as a failure, so a step is never taken for passed on text that
  // could not be understood.
  step.outcome =
      outcomeFromName(json.value(QLatin1String("outcome")).toString()).value_or(Outcome::Fail);
  // An unreadable start costs only this time, which becomes 0; the record is still accepted. The
  // run's own start is stricter: recordFromJson() refuses a record without it.
  step.startedMs = epochMs(json.value(QLatin1String("started"))).value_or(0);
  step.durationMs = json.value(QLatin1String("duration_ms")).toInteger();
  return step;
}

MeasurementRecord measurementFrom(const QJsonObject& json, int firstStep) {
  MeasurementRecord m;
  m.name = json.value(QLatin1String("name")).toString();
  // Must take off the same firstStep as stepFrom(), or the measurement would point at its
  // neighbour's step.
  m.stepIndex = stepIndexOf(json.value(QLatin1String("step")), firstStep);
  m.dacCode = static_cast<uint16_t>(json.value(QLatin1String("dac_code")).toInt());
  m.modeByte = static_cast<uint8_t>(json.value(QLatin1String("mode_byte")).toInt());
  // Null stays none here and for the limits below, so an open limit does not turn into a limit of
  // 0.
  m.value = optionalNumber(json.value(QLatin1String("value")));
  m.unit = json.value(QLatin1String("unit")).toString();
  m.low = optionalNumber(json.value(QLatin1String("low")));
  m.high = optionalNumber(json.value(QLatin1String("high")));
  for (const auto& value : json.value(QLatin1String("expected")).toArray()) {
    m.expected.push_back(value.toInt());
  }
  m.readings = json.value(QLatin1String("readings")).toInt();
  m.standardDeviation = optionalNumber(json.value(QLatin1String("standard_deviation")));
  // Not through optionalNumber(): the gate is a whole number of milliseconds, and toInteger()
  // keeps it one instead of passing it through a double.
  const QJsonValue gate = json.value(QLatin1String("gate_ms"));
  m.gateMilliseconds = gate.isDouble() ? std::optional<int64_t>(gate.toInteger()) : std::nullopt;
  m.uncertainty = optionalNumber(json.value(QLatin1String("uncertainty")));
  // No fallback is given here, unlike a step's outcome: what measurementOutcomeNamed() makes of
  // the text is taken as it is.
  m.outcome = measurementOutcomeNamed(json.value(QLatin1String("outcome")).toString());
  m.marginal = json.value(QLatin1String("marginal")).toBool();
  m.reason = json.value(QLatin1String("reason")).toString();
  m.rawReadings = readingsFrom(json.value(QLatin1String("raw_readings")));
  return m;
}

SweepRecord sweepFrom(const QJsonObject& json, int firstStep) {
  SweepRecord sweep;
  sweep.name = json.value(QLatin1String("name")).toString();
  sweep.stepIndex = stepIndexOf(json.value(QLatin1String("step")), firstStep);
  sweep.gainHertzPerMillivolt = optionalNumber(json.value(QLatin1String("gain_hz_per_mv")));
  sweep.offsetHertz = optionalNumber(json.value(QLatin1String("offset_hz")));
  for (const auto& value : json.value(QLatin1String("points")).toArray()) {
    const QJsonObject point = value.toObject();
    // By position again: code, millivolts, frequency, readings, as SweepPoint declares them. Only
    // the frequency can be none; missing millivolts read as 0.
    sweep.points.push_back({static_cast<uint16_t>(point.value(QLatin1String("dac_code")).toInt()),
                            point.value(QLatin1String("mv")).toDouble(),
                            optionalNumber(point.value(QLatin1String("hz"))),
                            readingsFrom(point.value(QLatin1String("raw_readings")))});
  }
  return sweep;
}

}  // namespace

// Checks what makes the object a record at all, then reads the rest leniently: other keys that are
// missing become empty, false, 0 or none. That is how records written before a key existed still
// load.
std::optional<TestRecord> recordFromJson(const QJsonObject& json, QString* error) {
  // Read ahead of the check because it is both a condition for accepting the record and a value
  // used further down.
  const auto started = epochMs(json.value(QLatin1String("started")));
  // A missing or non-numeric version reads as 0, which the range from 1 up refuses.
  const int version = json.value(QLatin1String("format_version")).toInt();
  if (json.value(QLatin1String("format")).toString() != QLatin1String("dulo517-test-record") ||
      version < 1 || version > kRecordJsonVersion ||
      json.value(QLatin1String("run_id")).toString().isEmpty() || !started) {
    *error = QStringLiteral("not a test record of this program");
    return std::nullopt;
  }
  TestRecord r;
  r.runId = json.value(QLatin1String("run_id")).toString();
  r.serial = json.value(QLatin1String("serial")).toString();
  const QJsonObject plan = json.value(QLatin1String("plan")).toObject();
  // By position, in the order of PlanIdentity's fields. The part number is the third and comes
  // from the top level, where recordToJson() puts it. A null decision rule becomes empty text.
  r.plan = {plan.value(QLatin1String("name")).toString(),
            plan.value(QLatin1String("version")).toString(),
            json.value(QLatin1String("part_number")).toString(),
            plan.value(QLatin1String("sha256")).toString(),
            plan.value(QLatin1String("approved")).toBool(),
            plan.value(QLatin1String("decision_rule")).toString()};
  r.station = json.value(QLatin1String("station")).toString();
  r.operatorName = json.value(QLatin1String("operator")).toString();
  r.login = json.value(QLatin1String("login")).toString();
  r.workOrder = json.value(QLatin1String("work_order")).toString();
  r.programVersion = json.value(QLatin1String("program_version")).toString();
  r.simulated = json.value(QLatin1String("simulated")).toBool();
  r.simulatedUnit = json.value(QLatin1String("simulated_unit")).toString();
  // Null reads as 0, the value recordToJson() writes as null again.
  r.referenceAccuracyPpm = json.value(QLatin1String("reference_accuracy_ppm")).toDouble();
  r.engineering = json.value(QLatin1String("engineering_asked")).toBool();
  r.startedMs = *started;
  // Has to come before the end time, which depends on it: a run without an outcome gets 0 there,
  // even if the object holds a time.
  r.outcome = outcomeOf(json);
  r.endedMs = r.outcome ? epochMs(json.value(QLatin1String("ended"))).value_or(0) : 0;
  r.reason = json.value(QLatin1String("reason")).toString();
  // A step written as 3 is index 3 in version 1 but index 2 in version 2. The one value serves
  // steps, measurements and sweeps alike, so that they still refer to each other after reading.
  const int firstStep = version == 1 ? 0 : 1;
  for (const auto& step : json.value(QLatin1String("steps")).toArray()) {
    r.steps.push_back(stepFrom(step.toObject(), firstStep));
  }
  for (const auto& m : json.value(QLatin1String("measurements")).toArray()) {
    r.measurements.push_back(measurementFrom(m.toObject(), firstStep));
  }
  for (const auto& sweep : json.value(QLatin1String("sweeps")).toArray()) {
    r.sweeps.push_back(sweepFrom(sweep.toObject(), firstStep));
  }
  return r;
}

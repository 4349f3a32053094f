// A test record as JSON, for `results show --format json` and for other
// programs to read. The shape, one object:
//
//   run_id, serial, part_number, station, operator, login, program_version
//   plan: {name, version, sha256, approved}
//   simulated (true/false), simulated_unit ("" on hardware)
//   started, ended: local time with its offset, ISO 8601 with milliseconds;
//     ended is null while the run is incomplete
//   status: how the run went as a run: "COMPLETED" (every step ran),
//     "ERROR" (the bench failed), "ABORTED" (someone stopped it),
//     "INCOMPLETE" (it never finished: killed, power cut)
//   verdict: "PASS" or "FAIL" when the status is COMPLETED, else null
//   reason: why, for ERROR and ABORTED
//   steps: [{index, kind, name, outcome, started, duration_ms}]
//   measurements: [{name, step, dac_code, mode_byte, value, unit, low, high,
//     expected, readings, standard_deviation, outcome}]; a number that is
//     not there (no reading gave one, an open limit) is null; expected is
//     a control byte's accepted values, [] otherwise
//   sweeps: [{name, step, gain_hz_per_mv, offset_hz,
//     points: [{dac_code, mv, hz}]}]
//
// `results show` adds runs_of_serial: how many runs that serial has in the
// store.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "TestRecord.h"

inline constexpr int kRecordJsonVersion = 1;

// With "format": "dulo517-test-record" and "format_version".
QJsonObject recordToJson(const TestRecord& record);
// The record back, to the millisecond (the plan's text is not in the JSON);
// none, with *error, when the object is not one recordToJson() wrote.
std::optional<TestRecord> recordFromJson(const QJsonObject& json, QString* error);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A test record as JSON, for `results show --format json` and for other
// programs to read. The shape, one object:
//
//   run_id, serial, part_number, station, operator, login, program_version
//   work_order: the work order or lot the run was tested under; null when
//     none was set, and in runs stored before it was kept
//   plan: {name, version, sha256, approved, decision_rule}; decision_rule is
//     "simple" or "guarded", null in runs stored before it was kept
//   simulated (true/false), simulated_unit ("" on hardware)
//   reference_accuracy_ppm: the reference oscillator's stated accuracy the
//     uncertainties took, +/- ppm; null in runs stored before it was kept
//   engineering_asked: asked for as an engineering run (test
//     --engineering); a run whose plan is not approved is one too
//   started, ended: local time with its offset, ISO 8601 with milliseconds;
//     ended is null while the run is incomplete
//   status: how the run went as a run: "COMPLETED" (it reached its
//     verdict: every step ran, or its plan stops at the first failure and
//     the reason says which steps were not run), "ERROR" (the bench
//     failed), "ABORTED" (someone stopped it), "INCOMPLETE" (it never
//     finished: killed, power cut)
//   verdict: "PASS" or "FAIL" when the status is COMPLETED, else null
//   reason: why, for ERROR and ABORTED, and for a FAIL that ended the run
//     at its first failure
//   steps: [{index, kind, name, outcome, started, duration_ms}]; a step not
//     run is not there; index, and a measurement's or sweep's step, count
//     from 1 as `plan check` does (from 0 in format_version 1)
//   measurements: [{name, step, dac_code, mode_byte, value, unit, low, high,
//     expected, readings, standard_deviation, gate_ms, uncertainty, outcome,
//     marginal, reason, raw_readings}]; a number that is not there (no
//     reading gave one, an open limit, no gate for a control byte or in a
//     run stored before gates were kept, no uncertainty for a control byte,
//     a yes/no or in a run stored before uncertainties were kept) is null;
//     uncertainty is the value's expanded uncertainty (k = 2) in its unit;
//     expected is a control byte's accepted values, [] otherwise; outcome is
//     "PASS", "FAIL" or "RECORDED" (kept, never judged); marginal is true for
//     a PASS between a limit and its marginal bound; reason says why it
//     failed without its readings ("no signal") or within its uncertainty
//     of a limit under the guarded rule, else ""
//   sweeps: [{name, step, gain_hz_per_mv, offset_hz,
//     points: [{dac_code, mv, hz, raw_readings}]}]
//   raw_readings: each reading as taken, [{reference_count,
//     converter_count, gate_ms, hz, fault}]: hz null and fault "timed out",
//     "over range" or "no count" for one that gave no frequency; on a measure
//     step's mean and on each sweep point, [] elsewhere and in runs stored
//     before readings were kept
//
// `results show` adds runs_of_serial: how many runs that serial has in the
// store.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "TestRecord.h"

// Version 2 numbers steps from 1; version 1 is read too.
inline constexpr int kRecordJsonVersion = 2;

// With "format": "dulo517-test-record" and "format_version".
QJsonObject recordToJson(const TestRecord& record);
// The record back, to the millisecond (the plan's text is not in the JSON);
// none, with *error, when the object is not one recordToJson() wrote. A key
// an earlier version did not write reads as none, false or empty.
std::optional<TestRecord> recordFromJson(const QJsonObject& json, QString* error);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// `results export --format csv`: one line a measurement, for a spreadsheet or
// an SPC tool, under a header:
//
//   run_id, serial, part_number, plan, plan_version, plan_sha256, station, operator,
//   started, run_outcome, engineering, simulated, step, measurement, value,
//   unit, low, high, expected, readings, standard_deviation, outcome, gate_ms,
//   reason, uncertainty, marginal, decision_rule, dac_code, mv, work_order
//
// A number that is not there (an open limit, no value, no uncertainty) is an
// empty field; expected holds a control byte's accepted values as 40|41;
// uncertainty is the value's expanded uncertainty (k = 2); marginal is yes
// for a PASS between a limit and its marginal bound; decision_rule is the
// run's, empty in runs stored before it was kept. Steps count from 1. A
// sweep's points follow its measurements, one line each named
// "<sweep>.point_<n>" (n from 1): its mean in Hz, its dac_code and mv, and
// no limits nor outcome; mv is empty on a measurement's line, whose
// dac_code is the DAC's code while it was taken. work_order is empty when
// none was set.
#pragma once

#include <QString>

#include "RunFilter.h"

QString measurementCsvHeader();
QString measurementCsvLine(const MeasurementRow& row);

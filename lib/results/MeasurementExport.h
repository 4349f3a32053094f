// `results export --format csv`: one line a measurement, for a spreadsheet or
// an SPC tool, under a header:
//
//   run_id, serial, part_number, plan, plan_version, plan_sha256, station, operator,
//   started, run_outcome, engineering, simulated, step, measurement, value,
//   unit, low, high, expected, readings, standard_deviation, outcome, gate_ms,
//   reason, uncertainty, marginal, decision_rule
//
// A number that is not there (an open limit, no value, no uncertainty) is an
// empty field; expected holds a control byte's accepted values as 40|41;
// uncertainty is the value's expanded uncertainty (k = 2); marginal is yes
// for a PASS between a limit and its marginal bound; decision_rule is the
// run's, empty in runs stored before it was kept.
#pragma once

#include <QString>

#include "RunFilter.h"

QString measurementCsvHeader();
QString measurementCsvLine(const MeasurementRow& row);

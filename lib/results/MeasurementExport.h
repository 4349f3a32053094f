// `results export --format csv`: one line a measurement, for a spreadsheet or
// an SPC tool, under a header:
//
//   run_id, serial, part_number, plan, plan_version, plan_sha256, station, operator,
//   started, run_outcome, engineering, simulated, step, measurement, value,
//   unit, low, high, expected, readings, standard_deviation, outcome
//
// A number that is not there (an open limit, no value) is an empty field;
// expected holds a control byte's accepted values as 40|41.
#pragma once

#include <QString>

#include "RunFilter.h"

QString measurementCsvHeader();
QString measurementCsvLine(const MeasurementRow& row);

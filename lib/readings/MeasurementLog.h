// A run's readings read back from the CSV log the command-line tool wrote,
// for plotting it after the run.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "Reading.h"

struct MeasurementLog {
  std::vector<Reading> readings;
  Limits limits;
};

// Reads a CSV log that the CSV writer wrote. On failure nullopt, and *error is one line
// saying what is wrong and where (file, line number), such as "log.csv line 3: 5 fields, 11
// expected" or "log.csv is not a dulo517ctl measure log (its first line is not the log's header)"
// or "log.csv holds no readings". Line ends may be LF or CRLF, with or without one after the last
// row.
std::optional<MeasurementLog> readMeasurementLog(const QString& path, QString* error);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics of a log that measure wrote, as measure printed them at the
// end of its run, read one reading at a time.
#include "CommandLine.h"
#include "CtlCommands.h"
#include "MeasurementLog.h"
#include "StatisticsFormats.h"

int runStats(const StatsRequest& request) {
  MeasurementLogReader reader(request.logPath);
  if (!reader.open()) {
    return reportError(reader.error());
  }
  FrequencyStatistics statistics;
  while (const std::optional<Reading> reading = reader.next()) {
    statistics.add(*reading);
  }
  if (!reader.error().isEmpty()) {
    return reportError(reader.error());
  }
  printText(stdout, statisticsAs(request.format, statistics, request.allanTable));
  return 0;
}

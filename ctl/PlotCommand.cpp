// A log of measure drawn as a trend chart.
#include "CtlCommands.h"
#include "MeasurementLog.h"
#include "TrendPlot.h"

int runPlot(const PlotRequest& request) {
  QString error;
  const std::optional<MeasurementLog> log = readMeasurementLog(request.logPath, &error);
  if (!log) {
    return reportError(error);
  }
  if (!drawTrendPlot(*log, request.outputPath, request.size, &error)) {
    return reportError(error);
  }
  return 0;
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A log of measure drawn as a trend chart or a histogram, read one reading
// at a time into what the picture's pixels can show.
#include <QFileInfo>

#include "CtlCommands.h"
#include "HistogramPlot.h"
#include "MeasurementLog.h"
#include "TrendPlot.h"

namespace {

// Two columns a pixel of the picture's width: the chart is narrower still.
constexpr int kColumnsPerPixel = 2;

}  // namespace

int runPlot(const PlotRequest& request) {
  MeasurementLogReader reader(request.logPath);
  if (!reader.open()) {
    return reportError(reader.error());
  }
  const QString name = request.logPath == QStringLiteral("-")
                           ? QStringLiteral("standard input")
                           : QFileInfo(request.logPath).fileName();
  PlotData data(name, kColumnsPerPixel * request.size.width());
  while (const std::optional<Reading> reading = reader.next()) {
    data.add(*reading);
  }
  if (!reader.error().isEmpty()) {
    return reportError(reader.error());
  }
  if (reader.readings() == 0) {
    return reportError(QStringLiteral("%1 holds no readings").arg(request.logPath));
  }
  data.setLimits(reader.limits());
  QString error;
  const bool drawn = request.histogram
                         ? drawHistogram(data, request.outputPath, request.size, &error)
                         : drawTrendPlot(data, request.outputPath, request.size, &error);
  return drawn ? 0 : reportError(error);
}

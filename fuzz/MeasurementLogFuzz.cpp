// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A log of arbitrary bytes, read as plot and stats read it, reduced as plot
// reduces it and laid out as a chart: whatever the bytes, the reader either
// names a line or gives readings within what the module measures, the
// reduction stays within its columns and bins and counts every reading, and
// the chart's axes are finite with at least two ticks.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "MeasurementLog.h"
#include "PlotData.h"
#include "PlotGeometry.h"

namespace {

constexpr int kColumns = 200;
constexpr double kHighestHertz = 1'000'000;
const QSize kSize(480, 300);

void mismatch(const char* what) {
  std::fprintf(stderr, "MISMATCH: %s\n", what);
  std::abort();
}

bool isSane(const PlotAxis& axis) {
  return std::isfinite(axis.low) && std::isfinite(axis.high) && axis.high > axis.low &&
         axis.tickCount() >= 2;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The fonts' metrics need an application for the whole run.
  static const std::unique_ptr<QGuiApplication> application =
      std::make_unique<QGuiApplication>(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("log"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      mismatch("the log could not be written");
    }
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  MeasurementLogReader reader(path);
  if (!reader.open()) {
    return 0;
  }
  PlotData plot(QStringLiteral("log"), kColumns);
  int64_t readings = 0;
  while (const std::optional<Reading> reading = reader.next()) {
    if (reading->frequencyHertz &&
        !(*reading->frequencyHertz >= 0 && *reading->frequencyHertz <= kHighestHertz)) {
      mismatch("a frequency the module cannot give was read");
    }
    plot.add(*reading);
    ++readings;
  }
  if (reader.readings() != readings || plot.statistics().readings() != readings) {
    mismatch("readings were lost");
  }
  plot.setLimits(reader.limits());
  if (plot.columns().size() > static_cast<size_t>(kColumns) ||
      plot.bins().size() > static_cast<size_t>(PlotData::kDefaultBins)) {
    mismatch("the reduction outgrew its columns or bins");
  }
  const PlotGeometry geometry = plotGeometry(plot, kSize);
  if (!isSane(geometry.time) || !isSane(geometry.frequency)) {
    mismatch("an axis is not finite or has fewer than two ticks");
  }
  return 0;
}

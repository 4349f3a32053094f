// A run's frequencies drawn against time, as a picture to keep beside the
// log or to put in a report.
#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include "MeasurementLog.h"
#include "PlotGeometry.h"

// The dots of the readings' frequencies, and the marks on the time axis of
// readings without one.
inline constexpr QRgb kTrendPointColor = qRgb(0x1f, 0x4e, 0xb4);
inline constexpr QRgb kNoFrequencyMarkColor = qRgb(0xd0, 0x30, 0x20);

// Below this, the labels do not fit.
inline constexpr QSize kMinimumPlotSize{480, 300};

// A trend chart of a log: frequency against time (seconds since the first reading), the mean
// as a line, the limit band when the log has limits, readings without a frequency (timed out,
// over range, zero count) marked on the time axis, axes with units ("Time [s]", "Frequency [Hz]")
// and readable tick labels (1-2-5 steps, no overlapping labels), and a title with the statistics
// (readings, mean, standard deviation, min, max, Allan deviation). PNG or SVG by the output
// path's suffix (.png, .svg, case-insensitive). Laid out by plotGeometry(). Needs a
// QGuiApplication (offscreen platform is fine). False, with *error one line, when the suffix is
// neither, the size is below kMinimumPlotSize or the file cannot be written.
bool drawTrendPlot(const MeasurementLog& log, const QString& outputPath, QSize size,
                   QString* error);

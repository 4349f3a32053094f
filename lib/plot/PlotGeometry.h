// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The layout of the trend chart: where its parts lie in the picture and what
// its axes span, worked out before anything is drawn so that the labels fit.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

#include "PlotData.h"

// One axis: its range, and the step between its labelled ticks, 1, 2 or 5
// times a power of ten of the unit its labels are in.
struct PlotAxis {
  double low = 0;
  double high = 1;
  double step = 1;
  // Of the tick labels: as many as the step needs.
  int decimals = 0;
  // What one of the labels' numbers stands for: 60 when a time axis is
  // labelled in minutes.
  double unit = 1;

  // Ticks at the multiples of the step from low to high.
  int tickCount() const;
  double tick(int index) const;
  QString tickLabel(int index) const;
};

struct PlotGeometry {
  // The log's name and first time on the first line, then the run's
  // statistics and limits, as many figures to a line as fit the width.
  QStringList titleLines;
  // The title and the legend above the chart; the tick labels and the axis
  // titles go in the margins beside and below it.
  QRectF title;
  QRectF legend;
  QRectF area;
  PlotAxis time;
  // "s", "min" or "h", as the span needs.
  QString timeUnit;
  PlotAxis frequency;

  // The picture's point for a time in seconds and a frequency in hertz.
  QPointF pointAt(double seconds, double hertz) const;
};

inline constexpr double kOuterMargin = 12;
inline constexpr double kTickLength = 5;
inline constexpr double kTickLabelGap = 3;

// The layout is measured in these, so the drawing must use them too. Sized in
// pixels, so that a PNG and an SVG, whose resolutions differ, agree.
QFont plotTitleFont();
QFont plotLabelFont();

// Needs a QGuiApplication, for the fonts' metrics.
PlotGeometry plotGeometry(const PlotData& data, QSize size);

// The span an axis is chosen over: the band of values padded on both sides,
// never empty, never past what a double can hold.
struct PlotSpan {
  double low = 0;
  double high = 1;
};

// The 1-2-5 step whose ticks are at least labelSpacing(axis) pixels apart
// over `pixels`, or the coarsest that still leaves two ticks; labels in
// multiples of unit.
PlotAxis chooseAxis(PlotSpan span, double pixels, double unit,
                    const std::function<double(const PlotAxis&)>& labelSpacing);
PlotSpan paddedSpan(PlotSpan span);
// The title of a chart of data: the log's name and first time on a line of
// its own, then the statistics, the limits and the number of runs, as many
// figures to a line as fit the width.
QStringList plotTitleLines(const PlotData& data, double width);

// The figures on as few lines as fit the width, in order; one too wide for a
// line alone gets one of its own, and is elided when drawn.
QStringList fittedLines(const QStringList& figures, double width, const QFontMetricsF& metrics);

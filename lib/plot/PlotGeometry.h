// The layout of the trend chart: where its parts lie in the picture and what
// its axes span, worked out before anything is drawn so that the labels fit.
#pragma once

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include "MeasurementLog.h"

// One axis: its range, and the step between its labelled ticks, 1, 2 or 5
// times a power of ten.
struct PlotAxis {
  double low = 0;
  double high = 1;
  double step = 1;
  // Of the tick labels: as many as the step needs.
  int decimals = 0;

  // Ticks at the multiples of the step from low to high.
  int tickCount() const;
  double tick(int index) const;
  QString tickLabel(int index) const;
};

struct PlotGeometry {
  // The run's statistics, as many figures to a line as fit the width.
  QStringList titleLines;
  // The title and the legend above the chart; the tick labels and the axis
  // titles go in the margins beside and below it.
  QRectF title;
  QRectF legend;
  QRectF area;
  PlotAxis time;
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
PlotGeometry plotGeometry(const MeasurementLog& log, QSize size);

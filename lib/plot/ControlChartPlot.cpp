// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlChartPlot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <functional>

#include "PlotFrame.h"
#include "PlotPicture.h"
#include "TrendPlot.h"

namespace {

// Draws one lot's data as two SVG pictures: the values in test order, and a histogram of them.
// Both start with the heading and legend, then build a PlotFrame that turns values into picture
// coordinates, paint marks and level lines through it, and end with the axes. valueSpan sets the
// value axis for both, vertical in the chart and horizontal in the histogram, so the two cover the
// same range. What is painted later lies on top, so the order of the calls matters.
constexpr QRgb kMeanColor = qRgb(0x00, 0x66, 0xcc);
constexpr QRgb kControlColor = qRgb(0xe0, 0x7a, 0x10);
constexpr QRgb kPlanLimitColor = qRgb(0xbb, 0x00, 0x00);
constexpr QRgb kSeriesColor = qRgb(0x99, 0x99, 0x99);
constexpr QRgb kBarColor = qRgb(0x66, 0x99, 0xcc);
constexpr double kDotRadius = 2.5;
constexpr double kBreakRadius = 4.5;
constexpr double kLegendSampleWidth = 22;
constexpr double kLegendEntryGap = 18;
constexpr int kHistogramBins = 20;
// A lot whose values are all equal still gets a value axis around them.
constexpr double kLeastRelativeSpan = 0.01;
constexpr double kLeastSpan = 1e-9;

// The sample paints itself into the box it is given, which lets one loop lay out dots, lines and
// bars alike.
struct LegendEntry {
  QString name;
  std::function<void(QPainter&, const QRectF&)> sample;
};

QPen meanPen() { return QPen(QColor(kMeanColor), 1.5); }
QPen controlPen() { return QPen(QColor(kControlColor), 1.5, Qt::DashLine); }
QPen planLimitPen() { return QPen(QColor(kPlanLimitColor), 1.5); }

void paintDot(QPainter& painter, QPointF centre, double radius, QRgb color) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(color));
  painter.drawEllipse(centre, radius, radius);
}

// The pen is captured by value: the returned function outlives this call, and the argument may be
// a temporary such as meanPen().
std::function<void(QPainter&, const QRectF&)> lineSample(const QPen& pen) {
  return [pen](QPainter& painter, const QRectF& box) {
    painter.setPen(pen);
    painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
  };
}

// The lines' samples after the marks', the plan's limits only when set.
std::vector<LegendEntry> legendEntries(const ControlChartData& data,
                                       std::vector<LegendEntry> marks) {
  if (data.control) {
    marks.push_back({QStringLiteral("mean"), lineSample(meanPen())});
    marks.push_back({QStringLiteral("control limits, ±3 sigma"), lineSample(controlPen())});
  }
  if (data.low || data.high) {
    marks.push_back({QStringLiteral("plan's limits"), lineSample(planLimitPen())});
  }
  return marks;
}

void paintLegend(QPainter& painter, double top, const std::vector<LegendEntry>& entries) {
  painter.setFont(plotLabelFont());
  const QFontMetricsF metrics(painter.font());
  double x = kOuterMargin;
  for (const LegendEntry& entry : entries) {
    entry.sample(painter, QRectF(x, top + 2, kLegendSampleWidth, metrics.height() - 4));
    x += kLegendSampleWidth + kTickLabelGap * 2;
    // Set again for each name, since the sample before it changes the pen; paintDot leaves
    // Qt::NoPen, with which no text would show.
    painter.setPen(QColor(kPlotTextColor));
    // drawText takes the baseline, not the top, hence the ascent.
    painter.drawText(QPointF(x, top + metrics.ascent()), entry.name);
    x += metrics.horizontalAdvance(entry.name) + kLegendEntryGap;
  }
}

// The title's line, then the legend's, then a blank one.
double areaTop() {
  // paintHeading places the title and legend from the same margin and titleHeight(1), so a change
  // to the heading's layout has to be made in both places.
  return kOuterMargin + titleHeight(1) + 2 * QFontMetricsF(plotLabelFont()).height();
}

void paintHeading(QPainter& painter, const ControlChartData& data, QSize size,
                  std::vector<LegendEntry> marks) {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  paintTitleLines(painter, {data.title}, size);
  painter.setRenderHint(QPainter::Antialiasing);
  paintLegend(painter, kOuterMargin + titleHeight(1) + kTickLabelGap,
              legendEntries(data, std::move(marks)));
}

// The values, the control limits and the plan's limits, padded.
PlotSpan valueSpan(const ControlChartData& data) {
  // The limits join the values in a copy, so that a limit far from the values still falls on the
  // axis: values from 9 to 11 with mean 10 and sigma 1 span 7 to 13 before padding.
  std::vector<double> shown = data.values;
  if (data.control) {
    shown.push_back(data.control->mean - 3 * data.control->sigma);
    shown.push_back(data.control->mean + 3 * data.control->sigma);
  }
  for (const std::optional<double>& limit : {data.low, data.high}) {
    if (limit) {
      shown.push_back(*limit);
    }
  }
  if (shown.empty()) {
    // With no values and no limits, any span of non-zero width serves to draw empty axes.
    return {0, 1};
  }
  const auto [low, high] = std::minmax_element(shown.begin(), shown.end());
  if (*high > *low) {
    return paddedSpan({*low, *high});
  }
  // When all are 50, half is 0.5 and the axis runs from 49.5 to 50.5. When all are 0 the relative
  // part vanishes, and kLeastSpan keeps the width above zero, which binsOf divides by.
  const double half = std::max(std::abs(*low) * kLeastRelativeSpan, kLeastSpan);
  return {*low - half, *low + half};
}

// Each level (the mean, the control limits, the plan's limits) as the line
// `across` draws, in its pen.
void paintLevels(QPainter& painter, const ControlChartData& data,
                 const std::function<void(double)>& across) {
  // The pen is set here before each call, so `across` has just to draw: a horizontal line in the
  // chart, a vertical one in the histogram.
  if (data.control) {
    painter.setPen(meanPen());
    across(data.control->mean);
    painter.setPen(controlPen());
    across(data.control->mean - 3 * data.control->sigma);
    across(data.control->mean + 3 * data.control->sigma);
  }
  painter.setPen(planLimitPen());
  for (const std::optional<double>& limit : {data.low, data.high}) {
    if (limit) {
      across(*limit);
    }
  }
}

// Each colour set once: the SVG generator starts a group at each change of
// pen or brush, which would double a long lot's picture.
void paintPoints(QPainter& painter, const PlotFrame& frame, const ControlChartData& data) {
  QPolygonF points;
  for (std::size_t index = 0; index < data.values.size(); ++index) {
    // Units count from 1 on the axis, so the value at index 0 sits at x = 1.
    points << QPointF(frame.xAt(static_cast<double>(index + 1)), frame.yAt(data.values[index]));
  }
  painter.setPen(QPen(QColor(kSeriesColor), 1));
  painter.drawPolyline(points);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(kTrendPointColor));
  for (const QPointF& point : points) {
    painter.drawEllipse(point, kDotRadius, kDotRadius);
  }
  painter.setBrush(QColor(kFailedPointColor));
  for (const std::size_t index : data.breaks) {
    // Painted after the ordinary dots and larger, so a break covers its own dot. Each index in
    // breaks must be below the number of values.
    painter.drawEllipse(points[static_cast<qsizetype>(index)], kBreakRadius, kBreakRadius);
  }
}

void paintControlChart(QPainter& painter, const ControlChartData& data, QSize size) {
  paintHeading(painter, data, size,
               {{QStringLiteral("unit's value"),
                 [](QPainter& p, const QRectF& box) {
                   paintDot(p, box.center(), kDotRadius, kTrendPointColor);
                 }},
                {QStringLiteral("breaks a run rule"), [](QPainter& p, const QRectF& box) {
                   paintDot(p, box.center(), kBreakRadius, kFailedPointColor);
                 }}});
  // At least one unit, so an empty lot still gets an axis, from 0.5 to 1.5. The half unit at
  // either end keeps the first and last dots off the frame: 20 units run from 0.5 to 20.5.
  const double units = static_cast<double>(std::max<std::size_t>(data.values.size(), 1));
  const PlotFrame frame = plotFrame(size, areaTop(), {{0.5, units + 0.5}, true}, {valueSpan(data)});
  paintLevels(painter, data, [&](double value) {
    const double y = frame.yAt(value);
    painter.drawLine(QPointF(frame.area.left(), y), QPointF(frame.area.right(), y));
  });
  paintPoints(painter, frame, data);
  painter.setRenderHint(QPainter::Antialiasing, false);
  paintFrame(painter, frame, QStringLiteral("Unit, in the order tested"), data.valueTitle);
}

std::vector<int> binsOf(const ControlChartData& data, PlotSpan span) {
  std::vector<int> bins(kHistogramBins, 0);
  for (const double value : data.values) {
    // Over a span of 0 to 10, a value of 4.9 gives 9.8 and lands in bin 9. A value equal to
    // span.high gives 20, one past the end, and the clamp puts it in bin 19.
    const double at = (value - span.low) / (span.high - span.low) * kHistogramBins;
    ++bins[std::clamp(static_cast<int>(at), 0, kHistogramBins - 1)];
  }
  return bins;
}

void paintValueHistogram(QPainter& painter, const ControlChartData& data, QSize size) {
  paintHeading(painter, data, size, {{QStringLiteral("units"), [](QPainter& p, const QRectF& box) {
                                        p.fillRect(box, QColor(kBarColor));
                                      }}});
  const PlotSpan span = valueSpan(data);
  // The bins must use the same span as the frame's horizontal axis, or the bars would stand at the
  // wrong values.
  const std::vector<int> bins = binsOf(data, span);
  // bins has kHistogramBins entries even for an empty lot, so there is an element to dereference.
  const double most = *std::max_element(bins.begin(), bins.end());
  const PlotFrame frame =
      plotFrame(size, areaTop(), {span}, {{0, std::max(most, 1.0) * 1.05}, true});
  const double binWidth = (span.high - span.low) / kHistogramBins;
  for (int index = 0; index < kHistogramBins; ++index) {
    const double low = span.low + index * binWidth;
    // A pixel apart, so that neighbouring bars read as bars.
    painter.fillRect(QRectF(QPointF(frame.xAt(low) + 1, frame.yAt(bins[index])),
                            QPointF(frame.xAt(low + binWidth), frame.area.bottom())),
                     QColor(kBarColor));
  }
  // After the bars, which would otherwise hide the lines; the chart paints its levels first,
  // beneath the dots.
  paintLevels(painter, data, [&](double value) {
    const double x = frame.xAt(value);
    painter.drawLine(QPointF(x, frame.area.top()), QPointF(x, frame.area.bottom()));
  });
  painter.setRenderHint(QPainter::Antialiasing, false);
  paintFrame(painter, frame, data.valueTitle, QStringLiteral("Units"));
}

}  // namespace

QByteArray controlChartSvg(const ControlChartData& data, QSize size) {
  return svgPicture(size, QStringLiteral("Control chart"),
                    [&](QPainter& painter) { paintControlChart(painter, data, size); });
}

QByteArray valueHistogramSvg(const ControlChartData& data, QSize size) {
  return svgPicture(size, QStringLiteral("Histogram"),
                    [&](QPainter& painter) { paintValueHistogram(painter, data, size); });
}

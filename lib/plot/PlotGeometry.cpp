// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlotGeometry.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "ReadingFields.h"
#include "StatisticsFormats.h"

namespace {

constexpr int kTitlePixels = 14;
constexpr int kLabelPixels = 12;
// Either side of the readings, so that the outermost do not sit on the
// chart's frame.
constexpr double kPadding = 0.05;
// A tick on an end of the axis but for rounding is still on the axis.
constexpr double kTickTolerance = 1e-9;
// A run with a single reading, or of equal frequencies, has no span of its
// own; these give it one. The frequency span is a hundred of the 0.0001 Hz
// steps the readings used to be written in: narrow enough to zoom in on a
// small spread, wide enough that the labels need few decimals.
constexpr double kMinimumSeconds = 1;
constexpr double kMinimumHertz = 0.01;
// Between neighbouring labels on the time axis, and between the frequency
// axis's labels, in lines of the label font.
constexpr double kTimeLabelGapLines = 1.5;
constexpr double kFrequencyTickLines = 2;
// Room for half the last time label beyond the chart's right edge.
constexpr double kRightMarginLines = 2.5;
// The time axis is labelled in minutes past two minutes, in hours past two
// hours.
constexpr double kMinute = 60;
constexpr double kHour = 3600;
constexpr double kLongestInSeconds = 2 * kMinute;
constexpr double kLongestInMinutes = 2 * kHour;

const QString kFigureGap = QStringLiteral("    ");

// A step of mantissa times 10 to the exponent, the mantissa 1, 2 or 5.
struct NiceStep {
  int mantissa = 1;
  int exponent = 0;

  double value() const { return mantissa * std::pow(10.0, exponent); }
  NiceStep next() const {
    if (mantissa == 1) {
      return {2, exponent};
    }
    if (mantissa == 2) {
      return {5, exponent};
    }
    return {1, exponent + 1};
  }
};

PlotSpan atLeast(std::optional<HertzRange> range, double minimumWidth, PlotSpan none) {
  if (!range) {
    return none;
  }
  const double centre = range->low / 2 + range->high / 2;
  const double width = std::max(range->high - range->low, minimumWidth);
  return {centre - width / 2, centre + width / 2};
}

PlotSpan timeSpan(const PlotData& data) {
  const std::optional<HertzRange> span = data.timeSpan();
  if (!span) {
    return {0, kMinimumSeconds};
  }
  return {span->low, std::max(span->high, span->low + kMinimumSeconds)};
}

// The frequencies and the limits, so that the band shows; with neither, an
// arbitrary span to draw empty axes on.
PlotSpan frequencySpan(const PlotData& data) {
  std::optional<HertzRange> span = data.frequencySpan();
  for (const std::optional<double>& limit :
       {data.limits().minimumHertz, data.limits().maximumHertz}) {
    if (limit && span) {
      span->include(*limit);
    } else if (limit) {
      span = HertzRange{*limit, *limit};
    }
  }
  return atLeast(span, kMinimumHertz, {0, 1});
}

double timeUnit(PlotSpan span) {
  const double length = span.high - span.low;
  if (length <= kLongestInSeconds) {
    return 1;
  }
  return length <= kLongestInMinutes ? kMinute : kHour;
}

QString unitName(double unit) {
  if (unit == kHour) {
    return QStringLiteral("h");
  }
  return unit == kMinute ? QStringLiteral("min") : QStringLiteral("s");
}

PlotAxis axisWithStep(PlotSpan span, NiceStep step, double unit) {
  return {span.low, span.high, step.value() * unit, std::max(0, -step.exponent), unit};
}

double widestTickLabel(const PlotAxis& axis, const QFontMetricsF& metrics) {
  double widest = 0;
  for (int index = 0; index < axis.tickCount(); ++index) {
    widest = std::max(widest, metrics.horizontalAdvance(axis.tickLabel(index)));
  }
  return widest;
}

QString limitsFigure(const Limits& limits) {
  const QString none = QStringLiteral("-");
  return QStringLiteral("limits: %1 to %2 Hz")
      .arg(limits.minimumHertz ? exactText(*limits.minimumHertz) : none,
           limits.maximumHertz ? exactText(*limits.maximumHertz) : none);
}

// The log's name and when it began, then the figures.
QStringList titleFigures(const PlotData& data) {
  QString heading = data.name();
  if (data.firstTime().isValid()) {
    heading += QStringLiteral("  ") +
               data.firstTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
               QStringLiteral(" UTC");
  }
  QStringList figures = {heading};
  figures += statisticsText(data.statistics()).split('\n', Qt::SkipEmptyParts);
  if (data.limits().any()) {
    figures << limitsFigure(data.limits());
  }
  if (data.runs() > 1) {
    figures << QStringLiteral("runs: %1").arg(data.runs());
  }
  return figures;
}

// The generic family, which a browser showing the SVG knows as well as Qt.
QFont plotFont() {
  QFont font(QStringLiteral("sans-serif"));
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace

int PlotAxis::tickCount() const {
  return static_cast<int>(std::floor(high / step + kTickTolerance) -
                          std::ceil(low / step - kTickTolerance)) +
         1;
}

// From the whole number of steps, so that zero is written "0", not "-0.0".
double PlotAxis::tick(int index) const {
  return (std::ceil(low / step - kTickTolerance) + index) * step;
}

QString PlotAxis::tickLabel(int index) const {
  return QString::number(tick(index) / unit, 'f', decimals);
}

QPointF PlotGeometry::pointAt(double seconds, double hertz) const {
  const double x = area.left() + (seconds - time.low) / (time.high - time.low) * area.width();
  const double y =
      area.bottom() - (hertz - frequency.low) / (frequency.high - frequency.low) * area.height();
  return {x, y};
}

PlotSpan paddedSpan(PlotSpan span) {
  const double padding = (span.high - span.low) * kPadding;
  const PlotSpan padded{span.low - padding, span.high + padding};
  if (!std::isfinite(padded.low) || !std::isfinite(padded.high) || !(padded.high > padded.low)) {
    return {0, 1};
  }
  return padded;
}

PlotAxis chooseAxis(PlotSpan span, double pixels, double unit,
                    const std::function<double(const PlotAxis&)>& labelSpacing) {
  NiceStep step{1, static_cast<int>(std::floor(std::log10((span.high - span.low) / unit))) - 2};
  PlotAxis axis = axisWithStep(span, step, unit);
  while (pixels * axis.step / (axis.high - axis.low) < labelSpacing(axis)) {
    const PlotAxis coarser = axisWithStep(span, step.next(), unit);
    if (coarser.tickCount() < 2) {
      break;
    }
    step = step.next();
    axis = coarser;
  }
  return axis;
}

QStringList fittedLines(const QStringList& figures, double width, const QFontMetricsF& metrics) {
  QStringList lines;
  for (const QString& figure : figures) {
    if (!lines.isEmpty() &&
        metrics.horizontalAdvance(lines.back() + kFigureGap + figure) <= width) {
      lines.back() += kFigureGap + figure;
    } else {
      lines.append(figure);
    }
  }
  return lines;
}

QStringList plotTitleLines(const PlotData& data, double width) {
  const QStringList figures = titleFigures(data);
  return QStringList{figures.front()} +
         fittedLines(figures.mid(1), width, QFontMetricsF(plotTitleFont()));
}

QFont plotTitleFont() {
  QFont font = plotFont();
  font.setPixelSize(kTitlePixels);
  font.setBold(true);
  return font;
}

QFont plotLabelFont() {
  QFont font = plotFont();
  font.setPixelSize(kLabelPixels);
  return font;
}

// From the top down to the chart's height, which sets the frequency axis;
// its labels' width sets the left margin, and so the chart's width, which
// sets the time axis.
PlotGeometry plotGeometry(const PlotData& data, QSize size) {
  const QFontMetricsF titleMetrics(plotTitleFont());
  const QFontMetricsF labelMetrics(plotLabelFont());
  const double line = labelMetrics.height();

  const double width = size.width() - 2 * kOuterMargin;

  PlotGeometry geometry;
  geometry.titleLines = plotTitleLines(data, width);
  geometry.title = QRectF(kOuterMargin, kOuterMargin, width,
                          static_cast<double>(geometry.titleLines.size()) * titleMetrics.height());
  geometry.legend = QRectF(kOuterMargin, geometry.title.bottom() + line / 2, width, line);
  const double top = geometry.legend.bottom() + line;
  const double bottom = size.height() - kOuterMargin - 2 * line - kTickLabelGap - kTickLength;

  geometry.frequency = chooseAxis(paddedSpan(frequencySpan(data)), bottom - top, 1,
                                  [&](const PlotAxis&) { return kFrequencyTickLines * line; });
  const double left = kOuterMargin + line + kTickLabelGap +
                      widestTickLabel(geometry.frequency, labelMetrics) + kTickLabelGap +
                      kTickLength;
  const double right = size.width() - kOuterMargin - kRightMarginLines * line;
  const PlotSpan time = paddedSpan(timeSpan(data));
  const double unit = timeUnit(time);
  geometry.timeUnit = unitName(unit);
  geometry.time = chooseAxis(time, right - left, unit, [&](const PlotAxis& axis) {
    return widestTickLabel(axis, labelMetrics) + kTimeLabelGapLines * line;
  });
  geometry.area = QRectF(QPointF(left, top), QPointF(right, bottom));
  return geometry;
}

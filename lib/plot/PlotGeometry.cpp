#include "PlotGeometry.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <functional>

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
// steps the readings are written in: narrow enough to zoom in on a small
// spread, wide enough that the labels need few decimals.
constexpr double kMinimumSeconds = 1;
constexpr double kMinimumHertz = 0.01;
// Between neighbouring labels on the time axis, and between the frequency
// axis's labels, in lines of the label font.
constexpr double kTimeLabelGapLines = 1.5;
constexpr double kFrequencyTickLines = 2;
// Room for half the last time label beyond the chart's right edge.
constexpr double kRightMarginLines = 2.5;

const QString kFigureGap = QStringLiteral("    ");

struct Span {
  double low = 0;
  double high = 0;
};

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

Span timeSpan(const MeasurementLog& log) {
  const auto [first, last] =
      std::minmax_element(log.readings.cbegin(), log.readings.cend(),
                          [](const Reading& a, const Reading& b) { return a.seconds < b.seconds; });
  if (first == log.readings.cend()) {
    return {0, kMinimumSeconds};
  }
  return {first->seconds, std::max(last->seconds, first->seconds + kMinimumSeconds)};
}

void include(std::optional<Span>& span, double hertz) {
  span = span ? Span{std::min(span->low, hertz), std::max(span->high, hertz)} : Span{hertz, hertz};
}

// The frequencies and the limits, so that the band shows; with neither, an
// arbitrary span to draw empty axes on.
Span frequencySpan(const MeasurementLog& log) {
  std::optional<Span> span;
  for (const Reading& reading : log.readings) {
    if (reading.frequencyHertz) {
      include(span, *reading.frequencyHertz);
    }
  }
  for (const std::optional<double>& limit : {log.limits.minimumHertz, log.limits.maximumHertz}) {
    if (limit) {
      include(span, *limit);
    }
  }
  if (!span) {
    return {0, 1};
  }
  const double centre = (span->low + span->high) / 2;
  const double width = std::max(span->high - span->low, kMinimumHertz);
  return {centre - width / 2, centre + width / 2};
}

Span padded(Span span) {
  const double padding = (span.high - span.low) * kPadding;
  return {span.low - padding, span.high + padding};
}

PlotAxis axisWithStep(Span span, NiceStep step) {
  return {span.low, span.high, step.value(), std::max(0, -step.exponent)};
}

// The finest step whose ticks are at least the spacing the labels need apart,
// or the coarsest that still leaves two ticks when none is.
PlotAxis chooseAxis(Span span, double pixels,
                    const std::function<double(const PlotAxis&)>& labelSpacing) {
  NiceStep step{1, static_cast<int>(std::floor(std::log10(span.high - span.low))) - 2};
  PlotAxis axis = axisWithStep(span, step);
  while (pixels * axis.step / (axis.high - axis.low) < labelSpacing(axis)) {
    const PlotAxis coarser = axisWithStep(span, step.next());
    if (coarser.tickCount() < 2) {
      break;
    }
    step = step.next();
    axis = coarser;
  }
  return axis;
}

double widestTickLabel(const PlotAxis& axis, const QFontMetricsF& metrics) {
  double widest = 0;
  for (int index = 0; index < axis.tickCount(); ++index) {
    widest = std::max(widest, metrics.horizontalAdvance(axis.tickLabel(index)));
  }
  return widest;
}

// A figure too wide for a line alone gets one of its own, and is elided
// when drawn.
QStringList titleLines(const MeasurementLog& log, double width, const QFontMetricsF& metrics) {
  QStringList lines;
  for (const QString& figure :
       statisticsText(statisticsOf(log.readings)).split('\n', Qt::SkipEmptyParts)) {
    if (!lines.isEmpty() &&
        metrics.horizontalAdvance(lines.back() + kFigureGap + figure) <= width) {
      lines.back() += kFigureGap + figure;
    } else {
      lines.append(figure);
    }
  }
  return lines;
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

QString PlotAxis::tickLabel(int index) const { return QString::number(tick(index), 'f', decimals); }

QPointF PlotGeometry::pointAt(double seconds, double hertz) const {
  const double x = area.left() + (seconds - time.low) / (time.high - time.low) * area.width();
  const double y =
      area.bottom() - (hertz - frequency.low) / (frequency.high - frequency.low) * area.height();
  return {x, y};
}

QFont plotTitleFont() {
  QFont font;
  font.setPixelSize(kTitlePixels);
  font.setBold(true);
  return font;
}

QFont plotLabelFont() {
  QFont font;
  font.setPixelSize(kLabelPixels);
  return font;
}

// From the top down to the chart's height, which sets the frequency axis;
// its labels' width sets the left margin, and so the chart's width, which
// sets the time axis.
PlotGeometry plotGeometry(const MeasurementLog& log, QSize size) {
  const QFontMetricsF titleMetrics(plotTitleFont());
  const QFontMetricsF labelMetrics(plotLabelFont());
  const double line = labelMetrics.height();

  const double width = size.width() - 2 * kOuterMargin;

  PlotGeometry geometry;
  geometry.titleLines = titleLines(log, width, titleMetrics);
  geometry.title = QRectF(kOuterMargin, kOuterMargin, width,
                          static_cast<double>(geometry.titleLines.size()) * titleMetrics.height());
  geometry.legend = QRectF(kOuterMargin, geometry.title.bottom() + line / 2, width, line);
  const double top = geometry.legend.bottom() + line;
  const double bottom = size.height() - kOuterMargin - 2 * line - kTickLabelGap - kTickLength;

  geometry.frequency = chooseAxis(padded(frequencySpan(log)), bottom - top,
                                  [&](const PlotAxis&) { return kFrequencyTickLines * line; });
  const double left = kOuterMargin + line + kTickLabelGap +
                      widestTickLabel(geometry.frequency, labelMetrics) + kTickLabelGap +
                      kTickLength;
  const double right = size.width() - kOuterMargin - kRightMarginLines * line;
  geometry.time = chooseAxis(padded(timeSpan(log)), right - left, [&](const PlotAxis& axis) {
    return widestTickLabel(axis, labelMetrics) + kTimeLabelGapLines * line;
  });
  geometry.area = QRectF(QPointF(left, top), QPointF(right, bottom));
  return geometry;
}

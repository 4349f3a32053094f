#include "HistogramPlot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "PlotGeometry.h"
#include "PlotPicture.h"
#include "TrendPlot.h"

namespace {

constexpr QRgb kTextColor = qRgb(0x20, 0x20, 0x20);
constexpr QRgb kFrameColor = qRgb(0x50, 0x50, 0x50);
constexpr QRgb kLimitColor = qRgb(0x2e, 0x8a, 0x44);
constexpr double kRightMarginLines = 2.5;
constexpr double kTickLabelGapLines = 1.5;
// The height of a bar of one reading, at least.
constexpr double kLeastBar = 2;

struct HistogramGeometry {
  QStringList titleLines;
  QRectF area;
  PlotAxis frequency;
  PlotAxis count;

  double xAt(double hertz) const {
    return area.left() + (hertz - frequency.low) / (frequency.high - frequency.low) * area.width();
  }
  double yAt(double readings) const {
    return area.bottom() - (readings - count.low) / (count.high - count.low) * area.height();
  }
};

PlotSpan frequencySpan(const PlotData& data) {
  const auto& bins = data.bins();
  PlotSpan span{0, 1};
  if (!bins.empty()) {
    span = {static_cast<double>(bins.begin()->first) * data.binHertz(),
            static_cast<double>(bins.rbegin()->first + 1) * data.binHertz()};
  }
  for (const std::optional<double>& limit :
       {data.limits().minimumHertz, data.limits().maximumHertz}) {
    if (limit) {
      span = {bins.empty() ? *limit : std::min(span.low, *limit),
              bins.empty() ? *limit + 1 : std::max(span.high, *limit)};
    }
  }
  return span;
}

double mostInABin(const PlotData& data) {
  int64_t most = 1;
  for (const auto& [index, bin] : data.bins()) {
    most = std::max(most, bin.passed + bin.failed);
  }
  return static_cast<double>(most);
}

double widestLabel(const PlotAxis& axis, const QFontMetricsF& metrics) {
  double widest = 0;
  for (int index = 0; index < axis.tickCount(); ++index) {
    widest = std::max(widest, metrics.horizontalAdvance(axis.tickLabel(index)));
  }
  return widest;
}

HistogramGeometry histogramGeometry(const PlotData& data, QSize size) {
  const QFontMetricsF titleMetrics(plotTitleFont());
  const QFontMetricsF labelMetrics(plotLabelFont());
  const double line = labelMetrics.height();
  HistogramGeometry geometry;
  geometry.titleLines = plotTitleLines(data, size.width() - 2 * kOuterMargin);
  const double top =
      kOuterMargin + static_cast<double>(geometry.titleLines.size()) * titleMetrics.height() + line;
  const double bottom = size.height() - kOuterMargin - 2 * line - kTickLabelGap - kTickLength;
  // Whole readings only: a step below one is one.
  geometry.count = chooseAxis({0, mostInABin(data) * 1.05}, bottom - top, 1,
                              [&](const PlotAxis&) { return 2 * line; });
  geometry.count.step = std::max(geometry.count.step, 1.0);
  geometry.count.decimals = 0;
  const double left = kOuterMargin + line + kTickLabelGap +
                      widestLabel(geometry.count, labelMetrics) + kTickLabelGap + kTickLength;
  const double right = size.width() - kOuterMargin - kRightMarginLines * line;
  geometry.frequency =
      chooseAxis(paddedSpan(frequencySpan(data)), right - left, 1, [&](const PlotAxis& axis) {
        return widestLabel(axis, labelMetrics) + kTickLabelGapLines * line;
      });
  geometry.area = QRectF(QPointF(left, top), QPointF(right, bottom));
  return geometry;
}

void paintAxes(QPainter& painter, const HistogramGeometry& geometry) {
  painter.setFont(plotLabelFont());
  const double line = QFontMetricsF(painter.font()).height();
  const QRectF& area = geometry.area;
  painter.setPen(QPen(QColor(kFrameColor), 1));
  painter.drawRect(area);
  for (int index = 0; index < geometry.frequency.tickCount(); ++index) {
    const double x = geometry.xAt(geometry.frequency.tick(index));
    painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + kTickLength));
    painter.drawText(QRectF(x - area.width() / 2, area.bottom() + kTickLength + kTickLabelGap,
                            area.width(), line),
                     Qt::AlignHCenter | Qt::AlignTop, geometry.frequency.tickLabel(index));
  }
  painter.drawText(
      QRectF(area.left(), area.bottom() + kTickLength + kTickLabelGap + line, area.width(), line),
      Qt::AlignCenter, QStringLiteral("Frequency [Hz]"));
  for (int index = 0; index < geometry.count.tickCount(); ++index) {
    const double y = geometry.yAt(geometry.count.tick(index));
    painter.drawLine(QPointF(area.left() - kTickLength, y), QPointF(area.left(), y));
    painter.drawText(QRectF(0, y - line / 2, area.left() - kTickLength - kTickLabelGap, line),
                     Qt::AlignRight | Qt::AlignVCenter, geometry.count.tickLabel(index));
  }
  painter.save();
  painter.translate(kOuterMargin, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-area.height() / 2, 0, area.height(), line), Qt::AlignCenter,
                   QStringLiteral("Readings"));
  painter.restore();
}

void paintTitle(QPainter& painter, const HistogramGeometry& geometry, QSize size) {
  painter.setFont(plotTitleFont());
  painter.setPen(QColor(kTextColor));
  const QFontMetricsF metrics(painter.font());
  const double width = size.width() - 2 * kOuterMargin;
  for (qsizetype index = 0; index < geometry.titleLines.size(); ++index) {
    painter.drawText(
        QRectF(kOuterMargin, kOuterMargin + static_cast<double>(index) * metrics.height(), width,
               metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(geometry.titleLines[index], Qt::ElideRight, width));
  }
}

void paintBars(QPainter& painter, const HistogramGeometry& geometry, const PlotData& data) {
  for (const auto& [index, bin] : data.bins()) {
    const double left = geometry.xAt(static_cast<double>(index) * data.binHertz());
    const double right =
        std::max(geometry.xAt(static_cast<double>(index + 1) * data.binHertz()), left + 1);
    // A bin of a single reading among a million still shows.
    const double bottom = geometry.area.bottom();
    const double passedTop =
        bin.passed > 0 ? std::min(geometry.yAt(static_cast<double>(bin.passed)), bottom - kLeastBar)
                       : bottom;
    const double failedTop =
        bin.failed > 0 ? std::min(geometry.yAt(static_cast<double>(bin.passed + bin.failed)),
                                  passedTop - kLeastBar)
                       : passedTop;
    painter.fillRect(QRectF(QPointF(left, passedTop), QPointF(right, bottom)),
                     QColor(kTrendPointColor));
    painter.fillRect(QRectF(QPointF(left, failedTop), QPointF(right, passedTop)),
                     QColor(kFailedPointColor));
  }
}

void paintLimits(QPainter& painter, const HistogramGeometry& geometry, const Limits& limits) {
  painter.setPen(QPen(QColor(kLimitColor), 2, Qt::DashLine));
  for (const std::optional<double>& limit : {limits.minimumHertz, limits.maximumHertz}) {
    if (limit) {
      const double x = geometry.xAt(*limit);
      painter.drawLine(QPointF(x, geometry.area.top()), QPointF(x, geometry.area.bottom()));
    }
  }
}

void paintHistogram(QPainter& painter, const PlotData& data, QSize size) {
  const HistogramGeometry geometry = histogramGeometry(data, size);
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  paintTitle(painter, geometry, size);
  painter.setClipRect(geometry.area);
  paintBars(painter, geometry, data);
  paintLimits(painter, geometry, data.limits());
  painter.setClipping(false);
  paintAxes(painter, geometry);
}

}  // namespace

bool drawHistogram(const PlotData& data, const QString& outputPath, QSize size, QString* error) {
  return writePicture(
      outputPath, size, [&](QPainter& painter) { paintHistogram(painter, data, size); }, error);
}

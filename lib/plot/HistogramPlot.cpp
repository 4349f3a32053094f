// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistogramPlot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "PlotFrame.h"
#include "PlotPicture.h"
#include "TrendPlot.h"

namespace {

// Drawn dashed in paintLimits(), so that a limit stands out from the solid bars it crosses.
constexpr QRgb kLimitColor = qRgb(0x2e, 0x8a, 0x44);
// The height of a bar of one reading, at least.
constexpr double kLeastBar = 2;

// Worked out whole before anything is painted, because the number of title lines decides where the
// frame's area starts.
struct HistogramGeometry {
  QStringList titleLines;
  PlotFrame frame;
};

// Runs from the lower edge of the first bin to the upper edge of the last, then widens to take in
// the limits, so that a limit far from the readings still shows. With neither bins nor limits it
// stays 0 to 1, which gives the axis a width to divide by.
PlotSpan frequencySpan(const PlotData& data) {
  const auto& bins = data.bins();
  PlotSpan span{0, 1};
  if (!bins.empty()) {
    // Bin i covers [i, i + 1) times binHertz(), hence the + 1: bins 10 to 14 of 0.5 Hz span 5 to
    // 7.5 Hz.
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

// Starts from 1, so that the count axis has a height even without readings.
double mostInABin(const PlotData& data) {
  int64_t most = 1;
  for (const auto& [index, bin] : data.bins()) {
    // The two counts are stacked in one bar, so their sum is its height: 30 passed and 4 failed
    // need 34.
    most = std::max(most, bin.passed + bin.failed);
  }
  return static_cast<double>(most);
}

HistogramGeometry histogramGeometry(const PlotData& data, QSize size) {
  HistogramGeometry geometry;
  geometry.titleLines = plotTitleLines(data, size.width() - 2 * kOuterMargin);
  const double top = kOuterMargin + titleHeight(geometry.titleLines.size()) +
                     QFontMetricsF(plotLabelFont()).height();
  // Only the frequency axis is padded on both sides. The count axis starts at exactly 0, so that
  // bars stand on the frame's bottom edge, and gets 5 % of headroom: a fullest bin of 200 gives an
  // axis to 210.
  geometry.frame =
      plotFrame(size, top, {paddedSpan(frequencySpan(data))}, {{0, mostInABin(data) * 1.05}, true});
  return geometry;
}

void paintBars(QPainter& painter, const PlotFrame& frame, const PlotData& data) {
  for (const auto& [index, bin] : data.bins()) {
    const double left = frame.xAt(static_cast<double>(index) * data.binHertz());
    const double right =
        std::max(frame.xAt(static_cast<double>(index + 1) * data.binHertz()), left + 1);
    // A bin of a single reading among a million still shows.
    const double bottom = frame.area.bottom();
    // Pixels grow downwards, so std::min() picks the taller bar. With the bottom at 400, a top
    // computed as 399.9 becomes 398.
    const double passedTop =
        bin.passed > 0 ? std::min(frame.yAt(static_cast<double>(bin.passed)), bottom - kLeastBar)
                       : bottom;
    // Measured from passedTop, which may itself have been raised, so a few failures keep their own
    // 2 pixels on top of the passed part. Without failures the rectangle has no height.
    const double failedTop = bin.failed > 0
                                 ? std::min(frame.yAt(static_cast<double>(bin.passed + bin.failed)),
                                            passedTop - kLeastBar)
                                 : passedTop;
    painter.fillRect(QRectF(QPointF(left, passedTop), QPointF(right, bottom)),
                     QColor(kTrendPointColor));
    painter.fillRect(QRectF(QPointF(left, failedTop), QPointF(right, passedTop)),
                     QColor(kFailedPointColor));
  }
}

void paintLimits(QPainter& painter, const PlotFrame& frame, const Limits& limits) {
  painter.setPen(QPen(QColor(kLimitColor), 2, Qt::DashLine));
  for (const std::optional<double>& limit : {limits.minimumHertz, limits.maximumHertz}) {
    if (limit) {
      const double x = frame.xAt(*limit);
      painter.drawLine(QPointF(x, frame.area.top()), QPointF(x, frame.area.bottom()));
    }
  }
}

void paintHistogram(QPainter& painter, const PlotData& data, QSize size) {
  const HistogramGeometry geometry = histogramGeometry(data, size);
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  paintTitleLines(painter, geometry.titleLines, size);
  // Bars and limit lines are kept inside the area. The clip has to be off again before
  // paintFrame(), whose ticks, labels and titles lie outside it, and which draws the frame over
  // the bars.
  painter.setClipRect(geometry.frame.area);
  paintBars(painter, geometry.frame, data);
  paintLimits(painter, geometry.frame, data.limits());
  painter.setClipping(false);
  paintFrame(painter, geometry.frame, QStringLiteral("Frequency [Hz]"), QStringLiteral("Readings"));
}

}  // namespace

bool drawHistogram(const PlotData& data, const QString& outputPath, QSize size, QString* error) {
  return writePicture(
      outputPath, size, [&](QPainter& painter) { paintHistogram(painter, data, size); }, error);
}

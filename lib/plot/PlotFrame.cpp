// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlotFrame.h"

#include <QFontMetricsF>
#include <algorithm>

namespace {

// Between neighbouring labels on the x axis, and between the y axis's
// labels, in lines of the label font.
constexpr double kXLabelGapLines = 1.5;
constexpr double kYTickLines = 2;
// Room for half the last x label beyond the area's right edge.
constexpr double kRightMarginLines = 2.5;

// Measures each label, since the widest need not be the last: a minus sign can make the first one
// wider. An axis without ticks gives 0.
double widestLabel(const PlotAxis& axis, const QFontMetricsF& metrics) {
  double widest = 0;
  for (int index = 0; index < axis.tickCount(); ++index) {
    widest = std::max(widest, metrics.horizontalAdvance(axis.tickLabel(index)));
  }
  return widest;
}

// Chooses the step by the room its labels need, then corrects it for counts.
PlotAxis axisOf(AxisSpan span, double pixels,
                const std::function<double(const PlotAxis&)>& labelSpacing) {
  PlotAxis axis = chooseAxis(span.span, pixels, 1, labelSpacing);
  // A short span can get a step below 1, such as 0.5, which would label counts that cannot occur.
  // Raising it to 1 only moves the ticks further apart, so the labels still fit. Steps from 1 up
  // are 1, 2 or 5 times a power of ten, so no decimals are needed.
  if (span.whole) {
    axis.step = std::max(axis.step, 1.0);
    axis.decimals = 0;
  }
  return axis;
}

}  // namespace

// Linear over the area: on an axis from 10 to 20, 15 lands in the middle. A value off the axis
// lands outside the area and is not clamped, so callers clip. The axis must have high above low.
double PlotFrame::xAt(double value) const {
  return area.left() + (value - x.low) / (x.high - x.low) * area.width();
}

// Subtracts from the bottom, since pixels grow downwards while values grow upwards.
double PlotFrame::yAt(double value) const {
  return area.bottom() - (value - y.low) / (y.high - y.low) * area.height();
}

PlotFrame plotFrame(QSize size, double top, AxisSpan x, AxisSpan y) {
  const QFontMetricsF metrics(plotLabelFont());
  const double line = metrics.height();
  // Below the area come the tick, a gap, a line of tick labels and a line for the axis's title.
  const double bottom = size.height() - kOuterMargin - 2 * line - kTickLabelGap - kTickLength;
  PlotFrame frame;
  frame.y = axisOf(y, bottom - top, [&](const PlotAxis&) { return kYTickLines * line; });
  // From the left: margin, the turned title's line, gap, the widest label, gap, tick. It needs the
  // finished y axis, so y has to be chosen before x.
  const double left = kOuterMargin + line + kTickLabelGap + widestLabel(frame.y, metrics) +
                      kTickLabelGap + kTickLength;
  const double right = size.width() - kOuterMargin - kRightMarginLines * line;
  // Measured anew for each step tried, because a coarser step can have shorter labels with fewer
  // decimals.
  frame.x = axisOf(x, right - left, [&](const PlotAxis& axis) {
    return widestLabel(axis, metrics) + kXLabelGapLines * line;
  });
  frame.area = QRectF(QPointF(left, top), QPointF(right, bottom));
  return frame;
}

void paintFrame(QPainter& painter, const PlotFrame& frame, const QString& xTitle,
                const QString& yTitle) {
  painter.setFont(plotLabelFont());
  const double line = QFontMetricsF(painter.font()).height();
  const QRectF& area = frame.area;
  painter.setPen(QPen(QColor(kPlotFrameColor), 1));
  // The frame is painted over the data, and a brush left set by the caller would fill the area and
  // hide it.
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area);
  const double labelTop = area.bottom() + kTickLength + kTickLabelGap;
  for (int index = 0; index < frame.x.tickCount(); ++index) {
    const double x = frame.xAt(frame.x.tick(index));
    painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + kTickLength));
    // The rectangle is as wide as the area only to centre the text on the tick without cutting it.
    painter.drawText(QRectF(x - area.width() / 2, labelTop, area.width(), line),
                     Qt::AlignHCenter | Qt::AlignTop, frame.x.tickLabel(index));
  }
  painter.drawText(QRectF(area.left(), labelTop + line, area.width(), line), Qt::AlignCenter,
                   xTitle);
  for (int index = 0; index < frame.y.tickCount(); ++index) {
    const double y = frame.yAt(frame.y.tick(index));
    painter.drawLine(QPointF(area.left() - kTickLength, y), QPointF(area.left(), y));
    painter.drawText(QRectF(0, y - line / 2, area.left() - kTickLength - kTickLabelGap, line),
                     Qt::AlignRight | Qt::AlignVCenter, frame.y.tickLabel(index));
  }
  // Turned to read upwards along the axis, at the picture's left margin.
  painter.save();
  // After the turn, x runs up the picture and y to the right. The rectangle therefore starts half
  // the area's height below its centre and is one line thick, rightwards from the margin.
  painter.translate(kOuterMargin, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-area.height() / 2, 0, area.height(), line), Qt::AlignCenter, yTitle);
  painter.restore();
}

void paintTitleLines(QPainter& painter, const QStringList& lines, QSize size) {
  painter.setFont(plotTitleFont());
  painter.setPen(QColor(kPlotTextColor));
  const QFontMetricsF metrics(painter.font());
  const double width = size.width() - 2 * kOuterMargin;
  for (qsizetype index = 0; index < lines.size(); ++index) {
    painter.drawText(
        QRectF(kOuterMargin, kOuterMargin + static_cast<double>(index) * metrics.height(), width,
               metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(lines[index], Qt::ElideRight, width));
  }
}

// Uses the same font height that paintTitleLines() steps by, so that an area placed below this
// height clears the title.
double titleHeight(qsizetype lines) {
  return static_cast<double>(lines) * QFontMetricsF(plotTitleFont()).height();
}

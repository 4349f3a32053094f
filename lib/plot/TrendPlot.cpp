// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrendPlot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

namespace {

// Paints the trend chart from back to front into a picture. plotGeometry works out the layout
// once, and the grid, band, axes and readings all place themselves through its pointAt, so they
// agree on what a pixel means. Later layers cover earlier ones, so the order of calls in
// paintTrendPlot decides what stays visible. The helpers share one painter and leave their pens,
// brushes and fonts set on it, so a step either sets what it needs or relies on its caller.
// drawTrendPlot wraps this in a callback and leaves the format, the size check and the writing to
// writePicture.
constexpr QRgb kTextColor = qRgb(0x20, 0x20, 0x20);
constexpr QRgb kFrameColor = qRgb(0x50, 0x50, 0x50);
constexpr QRgb kGridColor = qRgb(0xe4, 0xe4, 0xe4);
constexpr QRgb kMeanColor = qRgb(0xe0, 0x7a, 0x10);
// The alpha of 0x38 makes the band about 22 % opaque, so the grid beneath shows through. It is
// turned into a colour with QColor::fromRgba, since QColor's constructor from a QRgb ignores
// alpha.
constexpr QRgb kBandColor = qRgba(0x2e, 0xa0, 0x4c, 0x38);
constexpr QRgb kBandEdgeColor = qRgb(0x2e, 0x8a, 0x44);
// The line between the dots is fainter than they are, so that the dots,
// which are the readings, stand out.
constexpr int kJoiningLineAlpha = 0x80;
constexpr double kDotRadius = 2.5;
constexpr double kMarkHalfWidth = 4.5;
constexpr double kFailedMarkHalfWidth = 4;
constexpr double kLegendSampleWidth = 22;
constexpr double kLegendEntryGap = 18;

enum class Sample { Frequency, Failed, Mean, Limits, NoFrequency };

struct LegendEntry {
  Sample sample;
  QString name;
};

QPen meanPen() { return QPen(QColor(kMeanColor), 1.5, Qt::DashLine); }

QPen bandEdgePen() { return QPen(QColor(kBandEdgeColor), 1); }

QPen joiningLinePen() {
  QColor color(kTrendPointColor);
  color.setAlpha(kJoiningLineAlpha);
  return QPen(color, 1);
}

// Leaves the painter without a pen, as the two marks below do, so a caller must set one again
// before it draws a line or text.
void paintDot(QPainter& painter, QPointF centre) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(kTrendPointColor));
  painter.drawEllipse(centre, kDotRadius, kDotRadius);
}

// A diamond, centred on the point, which it covers.
void paintFailedMark(QPainter& painter, QPointF centre) {
  const QPolygonF diamond = {
      centre + QPointF(0, -kFailedMarkHalfWidth), centre + QPointF(kFailedMarkHalfWidth, 0),
      centre + QPointF(0, kFailedMarkHalfWidth), centre + QPointF(-kFailedMarkHalfWidth, 0)};
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(kFailedPointColor));
  painter.drawPolygon(diamond);
}

// A triangle pointing up, centred on the point, which it covers.
void paintMark(QPainter& painter, QPointF centre) {
  // With a half width of 4.5 the tip lies 5.4 above the point and the base 3.6 below it, so the
  // mark is 9 pixels high and 9 wide.
  const QPolygonF triangle = {centre + QPointF(0, -kMarkHalfWidth * 1.2),
                              centre + QPointF(-kMarkHalfWidth, kMarkHalfWidth * 0.8),
                              centre + QPointF(kMarkHalfWidth, kMarkHalfWidth * 0.8)};
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(kNoFrequencyMarkColor));
  painter.drawPolygon(triangle);
}

// Draws with whatever pen is set, so the caller chooses the line's look first.
void paintHorizontal(QPainter& painter, const QRectF& area, double y) {
  painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
}

void paintTitle(QPainter& painter, const PlotGeometry& geometry) {
  painter.setFont(plotTitleFont());
  painter.setPen(QColor(kTextColor));
  const QFontMetricsF metrics(painter.font());
  const QRectF& title = geometry.title;
  for (qsizetype index = 0; index < geometry.titleLines.size(); ++index) {
    const QRectF line(title.left(), title.top() + static_cast<double>(index) * metrics.height(),
                      title.width(), metrics.height());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(geometry.titleLines[index], Qt::ElideRight, title.width()));
  }
}

void paintSample(QPainter& painter, Sample sample, const QRectF& box) {
  switch (sample) {
    case Sample::Frequency:
      // The line goes first: the dot has to lie on top of it, and paintDot takes the pen away.
      painter.setPen(joiningLinePen());
      paintHorizontal(painter, box, box.center().y());
      paintDot(painter, box.center());
      break;
    case Sample::Failed:
      paintFailedMark(painter, box.center());
      break;
    case Sample::Mean:
      painter.setPen(meanPen());
      paintHorizontal(painter, box, box.center().y());
      break;
    case Sample::Limits:
      painter.fillRect(box, QColor::fromRgba(kBandColor));
      painter.setPen(bandEdgePen());
      paintHorizontal(painter, box, box.top());
      paintHorizontal(painter, box, box.bottom());
      break;
    case Sample::NoFrequency:
      paintMark(painter, box.center());
      break;
  }
}

// The failed mark and the band are explained only when at least one limit is set; the other
// entries are listed in any case.
void paintLegend(QPainter& painter, const QRectF& rect, bool limits) {
  std::vector<LegendEntry> entries = {{Sample::Frequency, QStringLiteral("frequency")},
                                      {Sample::Mean, QStringLiteral("mean")}};
  if (limits) {
    entries.push_back({Sample::Failed, QStringLiteral("failed")});
    entries.push_back({Sample::Limits, QStringLiteral("limits")});
  }
  entries.push_back({Sample::NoFrequency, QStringLiteral("no frequency")});
  painter.setFont(plotLabelFont());
  const QFontMetricsF metrics(painter.font());
  double x = rect.left();
  for (const LegendEntry& entry : entries) {
    paintSample(painter, entry.sample,
                QRectF(x, rect.top() + 2, kLegendSampleWidth, rect.height() - 4));
    x += kLegendSampleWidth + kTickLabelGap * 2;
    // The sample has left its own pen, or none at all, and text is drawn with the pen, so it is
    // set again for each entry.
    painter.setPen(QColor(kTextColor));
    // Drawn at a point, text sits with its baseline there, so the ascent is added to keep it below
    // the top of the legend.
    painter.drawText(QPointF(x, rect.top() + metrics.ascent()), entry.name);
    x += metrics.horizontalAdvance(entry.name) + kLegendEntryGap;
  }
}

void paintGrid(QPainter& painter, const PlotGeometry& geometry) {
  const QRectF& area = geometry.area;
  painter.setPen(QPen(QColor(kGridColor), 1));
  for (int index = 0; index < geometry.time.tickCount(); ++index) {
    // Only x is read from the point, so the 0 hertz merely fills the other argument. Ticks are
    // passed on in seconds, even when their labels are in minutes or hours.
    const double x = geometry.pointAt(geometry.time.tick(index), 0).x();
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  }
  for (int index = 0; index < geometry.frequency.tickCount(); ++index) {
    paintHorizontal(painter, area, geometry.pointAt(0, geometry.frequency.tick(index)).y());
  }
}

// A limit that is not set leaves the band open to the chart's edge.
void paintLimitBand(QPainter& painter, const PlotGeometry& geometry, const Limits& limits) {
  // Without this return both edges would fall back to the chart's own, and the whole area would be
  // tinted as if it were a band.
  if (!limits.any()) {
    return;
  }
  const QRectF& area = geometry.area;
  // The picture's y grows downwards, so the maximum gives the top edge and the minimum the bottom
  // one.
  const double top =
      limits.maximumHertz ? geometry.pointAt(0, *limits.maximumHertz).y() : area.top();
  const double bottom =
      limits.minimumHertz ? geometry.pointAt(0, *limits.minimumHertz).y() : area.bottom();
  painter.fillRect(QRectF(area.left(), top, area.width(), bottom - top),
                   QColor::fromRgba(kBandColor));
  painter.setPen(bandEdgePen());
  // Only a limit that is set gets an edge line, which tells a real limit from a band that runs on
  // to the chart's edge.
  for (const std::optional<double>& limit : {limits.minimumHertz, limits.maximumHertz}) {
    if (limit) {
      paintHorizontal(painter, area, geometry.pointAt(0, *limit).y());
    }
  }
}

void paintTimeAxis(QPainter& painter, const PlotGeometry& geometry, double line) {
  const QRectF& area = geometry.area;
  const double labelTop = area.bottom() + kTickLength + kTickLabelGap;
  for (int index = 0; index < geometry.time.tickCount(); ++index) {
    const double x = geometry.pointAt(geometry.time.tick(index), 0).x();
    painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + kTickLength));
    // The box is as wide as the chart and centred on the tick, so that a label of any likely width
    // is centred without being measured. Nothing here keeps neighbours apart; that rests on the
    // step chosen with the axis.
    painter.drawText(QRectF(x - area.width() / 2, labelTop, area.width(), line),
                     Qt::AlignHCenter | Qt::AlignTop, geometry.time.tickLabel(index));
  }
  painter.drawText(QRectF(area.left(), labelTop + line, area.width(), line), Qt::AlignCenter,
                   QStringLiteral("Time [%1]").arg(geometry.timeUnit));
}

void paintFrequencyAxis(QPainter& painter, const PlotGeometry& geometry, double line) {
  const QRectF& area = geometry.area;
  // Labels end 8 pixels left of the chart, 5 for the tick and 3 for the gap.
  const double labelRight = area.left() - kTickLength - kTickLabelGap;
  for (int index = 0; index < geometry.frequency.tickCount(); ++index) {
    const double y = geometry.pointAt(0, geometry.frequency.tick(index)).y();
    painter.drawLine(QPointF(area.left() - kTickLength, y), QPointF(area.left(), y));
    painter.drawText(QRectF(0, y - line / 2, labelRight, line), Qt::AlignRight | Qt::AlignVCenter,
                     geometry.frequency.tickLabel(index));
  }
  // Turned to read upwards along the axis, at the picture's left margin.
  painter.save();
  // After the turn, x runs up the picture and y runs to the right. The box is therefore as long as
  // the chart is high, centred on its middle, and one text line deep from the outer margin. The
  // restore afterwards keeps the turn from reaching whatever is painted next.
  painter.translate(kOuterMargin, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-area.height() / 2, 0, area.height(), line), Qt::AlignCenter,
                   QStringLiteral("Frequency [Hz]"));
  painter.restore();
}

// Sets the label font and the frame pen that both axis painters draw with, and measures the line
// height they share. The brush is cleared because a set one would fill the frame over the grid and
// the band.
void paintAxes(QPainter& painter, const PlotGeometry& geometry) {
  painter.setFont(plotLabelFont());
  const double line = QFontMetricsF(painter.font()).height();
  painter.setPen(QPen(QColor(kFrameColor), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(geometry.area);
  paintTimeAxis(painter, geometry, line);
  paintFrequencyAxis(painter, geometry, line);
}

void paintMean(QPainter& painter, const PlotGeometry& geometry, double meanHertz) {
  painter.setPen(meanPen());
  paintHorizontal(painter, geometry.area, geometry.pointAt(0, meanHertz).y());
}

void paintNoFrequencyNote(QPainter& painter, const QRectF& area) {
  painter.setFont(plotLabelFont());
  painter.setPen(QColor(kTextColor));
  painter.drawText(area, Qt::AlignCenter, QStringLiteral("no reading has a frequency"));
}

// A reading without a frequency, or a new run, breaks the line, as it
// breaks the chain the Allan deviation is taken over. A column of several
// readings is a stroke from the lowest to the highest, so that a spike shows
// however many readings share its pixels.
void paintFrequencies(QPainter& painter, const PlotGeometry& geometry, const PlotData& data) {
  painter.setPen(joiningLinePen());
  // The last reading with a frequency so far. A column without one leaves it as it is, so only
  // breakBefore interrupts the line.
  std::optional<PlotPoint> previous;
  // The lines are a pass of their own, before the dots, so that none crosses a dot. Each joins the
  // last frequency of one column to the first of the next that has any.
  for (const auto& [index, column] : data.columns()) {
    if (column.first && previous && !column.breakBefore) {
      painter.drawLine(geometry.pointAt(previous->seconds, previous->hertz),
                       geometry.pointAt(column.first->seconds, column.first->hertz));
    }
    if (column.last) {
      previous = column.last;
    }
  }
  for (const auto& [index, column] : data.columns()) {
    // The middle of the column in seconds: column 4 of 2-second columns lies at 9 s. It serves
    // columns with several frequencies, whose single times are not drawn.
    const double centre = (static_cast<double>(index) + 0.5) * data.columnSeconds();
    if (column.frequencies == 1 && column.passed) {
      paintDot(painter, geometry.pointAt(column.first->seconds, column.first->hertz));
    } else if (column.passed) {
      // As wide as a dot and with round caps, so the stroke's ends look like dots. The pen is set
      // for every stroke because paintDot may have removed it.
      painter.setPen(QPen(QColor(kTrendPointColor), 2 * kDotRadius, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(geometry.pointAt(centre, column.passed->low),
                       geometry.pointAt(centre, column.passed->high));
    }
  }
  // Failed readings come in a last pass, over every dot and stroke, so that a passing neighbour
  // cannot hide one. A column with both kinds gets its stroke and then the marks at the lowest and
  // highest failed frequency.
  for (const auto& [index, column] : data.columns()) {
    const double centre = (static_cast<double>(index) + 0.5) * data.columnSeconds();
    if (column.frequencies == 1 && column.failed) {
      paintFailedMark(painter, geometry.pointAt(column.first->seconds, column.first->hertz));
    } else if (column.failed) {
      paintFailedMark(painter, geometry.pointAt(centre, column.failed->low));
      paintFailedMark(painter, geometry.pointAt(centre, column.failed->high));
    }
  }
}

void paintNoFrequencyMarks(QPainter& painter, const PlotGeometry& geometry, const PlotData& data) {
  for (const auto& [index, column] : data.columns()) {
    // One mark per column, however many of its readings lack a frequency, placed at the lower end
    // of the frequency axis.
    if (column.noFrequency > 0) {
      paintMark(painter, geometry.pointAt(column.noFrequencySeconds, geometry.frequency.low));
    }
  }
}

// The grid, the band and the frame are drawn without antialiasing, which
// would blur their one-pixel lines; the readings with it.
void paintTrendPlot(QPainter& painter, const PlotData& data, QSize size) {
  const PlotGeometry geometry = plotGeometry(data, size);
  const FrequencyStatistics& statistics = data.statistics();
  // Has to come first, as it covers the whole picture. The grid follows before the translucent
  // band, and the readings come after the axes and the mean.
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  paintGrid(painter, geometry);
  paintLimitBand(painter, geometry, data.limits());
  paintAxes(painter, geometry);
  paintTitle(painter, geometry);

  painter.setRenderHint(QPainter::Antialiasing);
  paintLegend(painter, geometry.legend, data.limits().any());
  // No mean means that no reading gave a frequency, so the note takes the place of the line.
  if (statistics.meanHertz()) {
    paintMean(painter, geometry, *statistics.meanHertz());
  } else {
    paintNoFrequencyNote(painter, geometry.area);
  }
  paintFrequencies(painter, geometry, data);
  paintNoFrequencyMarks(painter, geometry, data);
}

}  // namespace

bool drawTrendPlot(const PlotData& data, const QString& outputPath, QSize size, QString* error) {
  // The lambda may capture by reference because writePicture runs it before returning.
  return writePicture(
      outputPath, size, [&](QPainter& painter) { paintTrendPlot(painter, data, size); }, error);
}

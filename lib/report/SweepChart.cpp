// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SweepChart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

#include "PlotGeometry.h"

namespace {

// Draws a sweep as two stacked panels that share one millivolt axis: frequency with its fitted
// line above, each point's distance from that line below. paintSweepChart does the work;
// drawSweepChart only gives it an image to paint on. Points without a frequency are dropped, value
// ranges pass through niceAxis to become axes of whole steps, and a Panel then turns values into
// pixels. The order of drawing matters, since the painter's clip, pen and brush carry over from
// one step to the next.
struct Point {
  double millivolts;
  double hertz;
};

// The points that have a frequency.
std::vector<Point> measuredPoints(const SweepRecord& sweep) {
  std::vector<Point> points;
  for (const SweepPoint& point : sweep.points) {
    if (point.hertz) {
      points.push_back({point.millivolts, *point.hertz});
    }
  }
  return points;
}

// Ticks 1, 2 or 5 times a power of ten apart, about six of them, over a
// range padded to whole steps.
PlotAxis niceAxis(double low, double high) {
  // A range of no width, such as that of a single point, would mean log10 of zero here and a
  // division by zero in Panel::at, so it is widened on each side by 1% of its value, or by 1 if
  // that is more.
  if (high <= low) {
    const double half = std::max(std::abs(low) * 0.01, 1.0);
    low -= half;
    high += half;
  }
  const double rough = (high - low) / 6;
  const int exponent = static_cast<int>(std::floor(std::log10(rough)));
  const double power = std::pow(10.0, exponent);
  // Stays when even 5 * power is too small: 0 to 48 gives a rough step of 8 and a power of 1, so
  // 10. For 0 to 1000 the rough step is 167 and the power 100, so the factor 2 fits and the step
  // is 200.
  double step = 10 * power;
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) {
      step = factor * power;
      break;
    }
  }
  // Both ends move outwards to a multiple of the step, so the outer ticks fall on the frame. The
  // last value is the decimals such a step needs: 2 for 0.05, 0 for 200.
  return {std::floor(low / step) * step, std::ceil(high / step) * step, step,
          std::max(0, -static_cast<int>(std::floor(std::log10(step))))};
}

// One panel: its frame, the axes' ticks and labels, and where a value lies.
class Panel {
 public:
  Panel(QRectF area, PlotAxis x, PlotAxis y) : m_area(area), m_x(x), m_y(y) {}

  // Measured up from the bottom edge, because the painter's y grows downwards. A value beyond the
  // axis lands outside the area, and the caller's clip has to cut it off.
  QPointF at(double x, double y) const {
    return {m_area.left() + (x - m_x.low) / (m_x.high - m_x.low) * m_area.width(),
            m_area.bottom() - (y - m_y.low) / (m_y.high - m_y.low) * m_area.height()};
  }

  void drawAxes(QPainter& painter, const QString& xTitle, const QString& yTitle) const {
    const QFontMetricsF metrics(painter.font());
    // The grey grid goes first, so that the black frame and ticks lie over it.
    painter.setPen(QPen(QColor(0xd8, 0xd8, 0xd8), 1));
    for (int index = 0; index < m_y.tickCount(); ++index) {
      const double y = at(m_x.low, m_y.tick(index)).y();
      painter.drawLine(QPointF(m_area.left(), y), QPointF(m_area.right(), y));
    }
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(m_area);
    for (int index = 0; index < m_x.tickCount(); ++index) {
      const QPointF tick = at(m_x.tick(index), m_y.low);
      painter.drawLine(tick, tick + QPointF(0, 10));
      const QString label = m_x.tickLabel(index);
      painter.drawText(QRectF(tick.x() - 150, tick.y() + 12, 300, metrics.height()),
                       Qt::AlignHCenter | Qt::AlignTop, label);
    }
    for (int index = 0; index < m_y.tickCount(); ++index) {
      const QPointF tick = at(m_x.low, m_y.tick(index));
      painter.drawLine(tick, tick - QPointF(10, 0));
      painter.drawText(
          QRectF(tick.x() - 320, tick.y() - metrics.height() / 2, 304, metrics.height()),
          Qt::AlignRight | Qt::AlignVCenter, m_y.tickLabel(index));
    }
    if (!xTitle.isEmpty()) {
      painter.drawText(QRectF(m_area.left(), m_area.bottom() + 14 + metrics.height(),
                              m_area.width(), metrics.height()),
                       Qt::AlignHCenter | Qt::AlignTop, xTitle);
    }
    painter.save();
    // After the turn the text runs upwards and its box lies to the left of this point, clear of
    // most of the tick labels' width.
    painter.translate(m_area.left() - 250, m_area.center().y());
    painter.rotate(-90);
    painter.drawText(
        QRectF(-m_area.height() / 2, -metrics.height(), m_area.height(), metrics.height()),
        Qt::AlignCenter, yTitle);
    painter.restore();
  }

  const QRectF& area() const { return m_area; }

 private:
  QRectF m_area;
  PlotAxis m_x;
  PlotAxis m_y;
};

void drawDot(QPainter& painter, QPointF centre) {
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(Qt::white);
  painter.drawEllipse(centre, 9, 9);
}

}  // namespace

bool hasMeasuredPoint(const SweepRecord& sweep) {
  // Asks whether a frequency is there, not what it is, so a point at 0 Hz counts; a sweep without
  // points gives false.
  return std::any_of(sweep.points.begin(), sweep.points.end(),
                     [](const SweepPoint& point) { return point.hertz; });
}

std::optional<double> maxResidualLimit(const TestRecord& record, const SweepRecord& sweep) {
  for (const MeasurementRecord& m : record.measurements) {
    // The first measurement of that name decides: for a sweep "vco" it is "vco.max_residual".
    if (m.name == sweep.name + QStringLiteral(".max_residual")) {
      return m.high;
    }
  }
  return std::nullopt;
}

QImage drawSweepChart(const SweepRecord& sweep, std::optional<double> maxResidualHertz,
                      QSize size) {
  // A new QImage holds undefined pixels; paintSweepChart's white fill covers them all.
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  paintSweepChart(painter, sweep, maxResidualHertz, size);
  return image;
}

void paintSweepChart(QPainter& painter, const SweepRecord& sweep,
                     std::optional<double> maxResidualHertz, QSize size) {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(std::max(12, size.height() / 36));
  painter.setFont(font);
  const QFontMetricsF metrics(font);

  const std::vector<Point> points = measuredPoints(sweep);
  // line() dereferences both values, so it may be called only when this is true.
  const bool fitted = sweep.gainHertzPerMillivolt && sweep.offsetHertz;
  const auto line = [&](double millivolts) {
    return *sweep.offsetHertz + *sweep.gainHertzPerMillivolt * millivolts;
  };
  double lowMv = 0;
  double highMv = 1;
  double lowHz = 0;
  double highHz = 1;
  // Starting from the limit keeps the dashed lines inside the panel even when every residual is
  // small; a larger residual widens it further.
  double largestResidual = maxResidualHertz.value_or(0);
  if (!sweep.points.empty()) {
    // Over all points, also those without a frequency, so the axis shows the whole sweep; they
    // need not be in order.
    const auto [least, most] = std::minmax_element(
        sweep.points.begin(), sweep.points.end(),
        [](const SweepPoint& a, const SweepPoint& b) { return a.millivolts < b.millivolts; });
    lowMv = least->millivolts;
    highMv = most->millivolts;
  }
  if (!points.empty()) {
    lowHz = highHz = points.front().hertz;
  }
  for (const Point& point : points) {
    lowHz = std::min(lowHz, point.hertz);
    highHz = std::max(highHz, point.hertz);
    if (fitted) {
      largestResidual = std::max(largestResidual, std::abs(point.hertz - line(point.millivolts)));
    }
  }
  // Room beside the outer points, so that none sits on the frame.
  const double padding = (highMv - lowMv) * 0.04;
  // A sweep of 0 to 5000 mV is padded to -200 to 5200, which niceAxis rounds to -1000 to 6000 in
  // steps of 1000.
  const PlotAxis millivolts = niceAxis(lowMv - padding, highMv + padding);
  const double left = 330;
  const double right = size.width() - 90.0;
  const double gap = 2.5 * metrics.height() + 40;
  const double top = metrics.height() * 1.6;
  const double split = size.height() * 0.62;
  const Panel curve(QRectF(left, top, right - left, split - top - gap), millivolts,
                    niceAxis(lowHz, highHz));
  const double residualHeight = size.height() - split - 2.5 * metrics.height() - 30;
  // Symmetric, so that zero is in the middle, and never narrower than 0.11 Hz each way before
  // rounding. A largest residual of 50 gives 55, then an axis of -60 to 60 in steps of 20.
  const Panel residuals(
      QRectF(left, split, right - left, residualHeight), millivolts,
      niceAxis(-std::max(largestResidual, 0.1) * 1.1, std::max(largestResidual, 0.1) * 1.1));

  painter.setPen(Qt::black);
  painter.drawText(QRectF(left, 0, right - left, metrics.height() * 1.4),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   sweep.name + QStringLiteral(": transfer curve, fitted line (solid), "
                                               "points (circles)"));
  // Axes come before clips and dots: their labels lie outside the areas, and the white brush
  // drawDot leaves behind would make the frame's drawRect paint over the grid.
  curve.drawAxes(painter, QString(), QStringLiteral("Frequency [Hz]"));
  residuals.drawAxes(painter, QStringLiteral("DAC output [mV]"), QStringLiteral("Residual [Hz]"));

  // The frequency axis is sized by the points alone, so the fitted line may run out of the panel;
  // the clip cuts it there.
  painter.setClipRect(curve.area());
  if (fitted) {
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(curve.at(lowMv, line(lowMv)), curve.at(highMv, line(highMv)));
  }
  for (const Point& point : points) {
    drawDot(painter, curve.at(point.millivolts, point.hertz));
  }
  painter.setClipRect(residuals.area());
  painter.setPen(QPen(Qt::black, 2));
  painter.drawLine(residuals.at(millivolts.low, 0), residuals.at(millivolts.high, 0));
  if (maxResidualHertz) {
    painter.setPen(QPen(Qt::black, 2, Qt::DashLine));
    for (const double limit : {*maxResidualHertz, -*maxResidualHertz}) {
      painter.drawLine(residuals.at(millivolts.low, limit), residuals.at(millivolts.high, limit));
    }
  }
  if (fitted) {
    for (const Point& point : points) {
      const double residual = point.hertz - line(point.millivolts);
      // The limits leave a dashed pen, which would otherwise draw the first point's stem.
      painter.setPen(QPen(Qt::black, 2));
      painter.drawLine(residuals.at(point.millivolts, 0), residuals.at(point.millivolts, residual));
      drawDot(painter, residuals.at(point.millivolts, residual));
    }
  }
}

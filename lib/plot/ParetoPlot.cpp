// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParetoPlot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "PlotFrame.h"
#include "PlotPicture.h"
#include "TrendPlot.h"

namespace {

// A row of 1.8 lines around a bar of 1.2 leaves 0.6 of a line between neighbouring bars.
constexpr double kRowLines = 1.8;
constexpr double kBarLines = 1.2;
// A name longer than this share of the width is elided.
constexpr double kLongestNameShare = 0.4;
// Room for the count right of the longest bar, in digits.
constexpr int kCountDigits = 8;

// In pixels, and the same for each row: the names' column, a gap, the bars, then room for the
// count.
struct ParetoLayout {
  double row = 0;
  double nameWidth = 0;
  double barsLeft = 0;
  double longestBar = 0;
};

// Measures the names first, since the widest one decides where the bars begin, and the bars get
// what the names, gaps, margins and count leave over.
ParetoLayout paretoLayout(const std::vector<ParetoBar>& bars, int width) {
  const QFontMetricsF metrics(plotLabelFont());
  ParetoLayout layout;
  layout.row = kRowLines * metrics.height();
  for (const ParetoBar& bar : bars) {
    layout.nameWidth = std::max(layout.nameWidth, metrics.horizontalAdvance(bar.name));
  }
  // At a width of 800 the names take at most 320 pixels. Shorter names take only what they need,
  // which leaves longer bars.
  layout.nameWidth = std::min(layout.nameWidth, width * kLongestNameShare);
  layout.barsLeft = kOuterMargin + layout.nameWidth + 2 * kTickLabelGap;
  layout.longestBar = width - kOuterMargin - layout.barsLeft -
                      metrics.horizontalAdvance(QString(kCountDigits, QLatin1Char('0')));
  return layout;
}

void paintPareto(QPainter& painter, const std::vector<ParetoBar>& bars, QSize size) {
  const ParetoLayout layout = paretoLayout(bars, size.width());
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setFont(plotLabelFont());
  const QFontMetricsF metrics(painter.font());
  // Starts from 1, so that counts that are all zero give bars of no length and not a division by
  // zero.
  int64_t most = 1;
  for (const ParetoBar& bar : bars) {
    most = std::max(most, bar.count);
  }
  double top = kOuterMargin;
  for (const ParetoBar& bar : bars) {
    const QRectF row(0, top, size.width(), layout.row);
    // Scaled to the largest count, found above and not taken from the first bar, so the order of
    // the bars does not matter here: with a largest count of 40, a count of 10 gets a quarter of
    // longestBar.
    const double length =
        layout.longestBar * static_cast<double>(bar.count) / static_cast<double>(most);
    const double barHeight = kBarLines * metrics.height();
    painter.fillRect(QRectF(layout.barsLeft, row.center().y() - barHeight / 2, length, barHeight),
                     QColor(kFailedPointColor));
    painter.setPen(QColor(kPlotTextColor));
    // Right-aligned, so that each name ends next to its bar. The same nameWidth bounds the
    // rectangle and the elision.
    painter.drawText(QRectF(kOuterMargin, row.top(), layout.nameWidth, row.height()),
                     Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(bar.name, Qt::ElideRight, layout.nameWidth));
    // Starts just past the end of this row's own bar, so the counts follow the bars' lengths and
    // do not form a column.
    painter.drawText(QRectF(layout.barsLeft + length + kTickLabelGap, row.top(),
                            size.width() - kOuterMargin, row.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::number(bar.count));
    top += layout.row;
  }
}

}  // namespace

// The height has to use the same row height as paretoLayout(), or the last rows would fall outside
// the picture. It is rounded up because QSize holds whole pixels. Without bars, only the two
// margins remain.
QByteArray paretoSvg(const std::vector<ParetoBar>& bars, int width) {
  const double row = kRowLines * QFontMetricsF(plotLabelFont()).height();
  const QSize size(width, static_cast<int>(std::ceil(2 * kOuterMargin +
                                                     row * static_cast<double>(bars.size()))));
  return svgPicture(size, QStringLiteral("First failures"),
                    [&](QPainter& painter) { paintPareto(painter, bars, size); });
}

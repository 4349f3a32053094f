// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A chart's frame: its area with an axis below it and one to its left, their
// ticks, labels and titles, laid out before anything is drawn so that the
// labels fit. The charts whose axes are both plain numbers share it.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>

#include "PlotGeometry.h"

inline constexpr QRgb kPlotTextColor = qRgb(0x20, 0x20, 0x20);
inline constexpr QRgb kPlotFrameColor = qRgb(0x50, 0x50, 0x50);

struct AxisSpan {
  PlotSpan span;
  // Counts and numbers of units: ticks at whole numbers only.
  bool whole = false;
};

struct PlotFrame {
  QRectF area;
  PlotAxis x;
  PlotAxis y;

  double xAt(double value) const;
  double yAt(double value) const;
};

// The frame of a picture of `size`, its area from `top` down: the y axis is
// chosen for the area's height, its labels' width sets the left margin, and
// so the width the x axis is chosen for.
PlotFrame plotFrame(QSize size, double top, AxisSpan x, AxisSpan y);
// The frame, the ticks and their labels, and the axes' titles, the y axis's
// turned to read upwards.
void paintFrame(QPainter& painter, const PlotFrame& frame, const QString& xTitle,
                const QString& yTitle);

// Lines of title in the title font from the picture's top left corner, each
// elided to the picture's width; titleHeight() is what they take.
void paintTitleLines(QPainter& painter, const QStringList& lines, QSize size);
double titleHeight(qsizetype lines);

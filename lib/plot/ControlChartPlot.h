// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A measurement over a lot's units, as SVG for a page: its control chart
// (each unit's value in the order tested, the mean and 3 sigma control
// limits, the plan's limits, the points that break a run rule) and its
// histogram with the same lines.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

struct ControlBand {
  double mean = 0;
  double sigma = 0;
};

struct ControlChartData {
  // The chart's heading, and the value axis's title.
  QString title;
  QString valueTitle;
  std::vector<double> values;
  // Indexes into values of the points that break a run rule.
  std::vector<std::size_t> breaks;
  std::optional<ControlBand> control;
  // The plan's limits.
  std::optional<double> low;
  std::optional<double> high;
};

// Each needs a QGuiApplication (the offscreen platform is fine). Every text
// is escaped.
QByteArray controlChartSvg(const ControlChartData& data, QSize size);
QByteArray valueHistogramSvg(const ControlChartData& data, QSize size);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlChartPlot.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <QXmlStreamReader>
#include <map>
#include <vector>

#include "GuiApplication.h"
#include "TrendPlot.h"

namespace {

const QSize kSize(760, 340);

// The centres of the SVG's circles by their fill, in the order drawn: the
// generator puts the fill on the group around each shape.
std::map<QString, std::vector<QPointF>> circlesByFill(const QByteArray& svg, QString* error) {
  std::map<QString, std::vector<QPointF>> circles;
  std::vector<QString> fills{QString()};
  QXmlStreamReader reader(svg);
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement() && reader.name() == QStringLiteral("g")) {
      const auto fill = reader.attributes().value(QStringLiteral("fill"));
      fills.push_back(fill.isEmpty() ? fills.back() : fill.toString());
    } else if (reader.isEndElement() && reader.name() == QStringLiteral("g")) {
      fills.pop_back();
    } else if (reader.isStartElement() && reader.name() == QStringLiteral("circle")) {
      circles[fills.back()].emplace_back(
          reader.attributes().value(QStringLiteral("cx")).toDouble(),
          reader.attributes().value(QStringLiteral("cy")).toDouble());
    }
  }
  *error = reader.errorString();
  return circles;
}

QString colorName(QRgb rgb) { return QColor(rgb).name(); }

// Each value a dot from left to right, higher as it is higher; each break a
// mark on the dot of its value.
TEST(ControlChartPlot, MarksTheBreaksOnTheirValues) {
  ControlChartData data;
  data.title = QStringLiteral("plan: gain");
  data.values = {1.00, 1.02, 0.99, 1.01, 1.00, 1.08, 1.09, 1.00};
  data.breaks = {5, 6};
  data.control = ControlBand{1.0, 0.01};
  data.low = 0.9;
  data.high = 1.1;
  QString error;
  auto circles = circlesByFill(controlChartSvg(data, kSize), &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  // The legend's sample of each comes first.
  const std::vector<QPointF>& dots = circles[colorName(kTrendPointColor)];
  const std::vector<QPointF>& marks = circles[colorName(kFailedPointColor)];
  ASSERT_EQ(dots.size(), data.values.size() + 1);
  ASSERT_EQ(marks.size(), data.breaks.size() + 1);
  for (std::size_t index = 1; index < data.values.size(); ++index) {
    const QPointF& before = dots[index];
    const QPointF& dot = dots[index + 1];
    EXPECT_GT(dot.x(), before.x()) << index;
    EXPECT_EQ(dot.y() < before.y(), data.values[index] > data.values[index - 1]) << index;
  }
  for (std::size_t index = 0; index < data.breaks.size(); ++index) {
    EXPECT_EQ(marks[index + 1], dots[data.breaks[index] + 1]) << index;
  }
}

// Lots a chart may come with: each value drawn on finite axes, in an SVG
// that parses, the histogram too.
TEST(ControlChartPlot, DrawsEveryLot) {
  const struct {
    const char* name;
    std::vector<double> values;
    std::optional<ControlBand> control;
    std::optional<double> low;
  } cases[] = {{"one unit", {2000.5}, {}, {}},
               {"all equal", {5, 5, 5}, {}, 4.0},
               {"all zero", {0, 0}, {}, {}},
               {"a limit far off", {1e-6, 2e-6, 3e-6}, ControlBand{2e-6, 1e-6}, -1e6},
               {"no units", {}, {}, 1.0}};
  for (const auto& c : cases) {
    ControlChartData data;
    data.values = c.values;
    data.control = c.control;
    data.low = c.low;
    for (const QByteArray& svg : {controlChartSvg(data, kSize), valueHistogramSvg(data, kSize)}) {
      QString error;
      const auto circles = circlesByFill(svg, &error);
      EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
      EXPECT_FALSE(svg.contains("nan") || svg.contains("inf")) << c.name;
    }
    QString error;
    auto circles = circlesByFill(controlChartSvg(data, kSize), &error);
    EXPECT_EQ(circles[colorName(kTrendPointColor)].size(), c.values.size() + 1) << c.name;
  }
}

}  // namespace

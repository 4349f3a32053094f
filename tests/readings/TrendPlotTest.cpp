#include "TrendPlot.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The plot draws with fonts, which need a QGuiApplication; offscreen, so that
// the test needs no display.
class GuiApplication : public testing::Environment {
 public:
  void SetUp() override { m_application = std::make_unique<QGuiApplication>(m_argc, m_argv); }
  void TearDown() override { m_application.reset(); }

 private:
  char m_name[14] = "TrendPlotTest";
  char m_platformOption[10] = "-platform";
  char m_platform[10] = "offscreen";
  char* m_argv[4] = {m_name, m_platformOption, m_platform, nullptr};
  int m_argc = 3;
  std::unique_ptr<QGuiApplication> m_application;
};

[[maybe_unused]] testing::Environment* const kGuiApplication =
    testing::AddGlobalTestEnvironment(new GuiApplication);

const QSize kSize(800, 500);

Reading at(double seconds, std::optional<double> hertz) {
  Reading reading;
  reading.time = QDateTime::fromString("2026-12-16T10:05:31.000Z", Qt::ISODateWithMs)
                     .addMSecs(std::llround(seconds * 1000));
  reading.seconds = seconds;
  reading.frequencyHertz = hertz;
  reading.timedOut = !hertz;
  return reading;
}

// Two readings a period, up and down, with a timeout in the middle.
MeasurementLog zigzagRun() {
  MeasurementLog log;
  for (int index = 0; index < 12; ++index) {
    const bool timedOut = index == 6;
    log.readings.push_back(
        at(index * 0.25, timedOut ? std::nullopt : std::optional<double>(2000 + index % 2 * 0.8)));
  }
  log.limits = {1999.5, 2001.0};
  return log;
}

QPoint pixelAt(QPointF point) {
  return {static_cast<int>(std::floor(point.x())), static_cast<int>(std::floor(point.y()))};
}

class PlotFolder : public testing::Test {
 protected:
  QString path(const char* name) const { return m_folder.filePath(QString::fromUtf8(name)); }

  QTemporaryDir m_folder;
};

struct LogCase {
  const char* name;
  MeasurementLog log;
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

class TrendPlotPng : public PlotFolder, public testing::WithParamInterface<LogCase> {};

TEST_P(TrendPlotPng, PutsEachReadingWhereTheGeometrySays) {
  const MeasurementLog& log = GetParam().log;
  QString error;
  ASSERT_TRUE(drawTrendPlot(log, path("trend.png"), kSize, &error)) << error.toStdString();
  const QImage image(path("trend.png"));
  ASSERT_EQ(image.size(), kSize);

  const PlotGeometry geometry = plotGeometry(log, kSize);
  for (const Reading& reading : log.readings) {
    if (reading.frequencyHertz) {
      const QPointF point = geometry.pointAt(reading.seconds, *reading.frequencyHertz);
      EXPECT_TRUE(geometry.area.contains(point)) << reading.seconds << " s";
      EXPECT_EQ(image.pixel(pixelAt(point)), kTrendPointColor) << reading.seconds << " s";
    } else {
      const QPointF mark = geometry.pointAt(reading.seconds, geometry.frequency.low);
      EXPECT_EQ(image.pixel(pixelAt(mark)), kNoFrequencyMarkColor) << reading.seconds << " s";
    }
  }
  const QPointF empty(geometry.area.center().x(), geometry.area.top() + 4);
  EXPECT_NE(image.pixel(pixelAt(empty)), kTrendPointColor);
  EXPECT_NE(image.pixel(pixelAt(empty)), kNoFrequencyMarkColor);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, TrendPlotPng,
    testing::Values(
        LogCase{"zigzag run with limits", zigzagRun()},
        LogCase{"one reading", {{at(0, 2000.0)}, {}}},
        LogCase{"equal frequencies", {{at(0, 1500.0), at(1, 1500.0), at(2, 1500.0)}, {}}},
        LogCase{"no frequency at all", {{at(0, std::nullopt), at(0.5, std::nullopt)}, {}}},
        LogCase{"minimum limit only, far below", {{at(0, 2000.0), at(3, 2000.5)}, {1000.0, {}}}}));

struct LayoutCase {
  const char* name;
  double lastSeconds;
  QSize size;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class PlotLabels : public testing::TestWithParam<LayoutCase> {};

// Neighbouring labels, centred on their ticks, must not touch: their centres
// are further apart than half of each label's extent.
TEST_P(PlotLabels, DoNotOverlap) {
  const LayoutCase& c = GetParam();
  const MeasurementLog log = {{at(0, 1999.37), at(c.lastSeconds, 2000.61)}, {}};
  const PlotGeometry geometry = plotGeometry(log, c.size);
  const QFontMetricsF metrics(plotLabelFont());

  const PlotAxis& time = geometry.time;
  ASSERT_GE(time.tickCount(), 2);
  for (int index = 1; index < time.tickCount(); ++index) {
    const double apart =
        geometry.pointAt(time.tick(index), 0).x() - geometry.pointAt(time.tick(index - 1), 0).x();
    const double halfWidths = (metrics.horizontalAdvance(time.tickLabel(index - 1)) +
                               metrics.horizontalAdvance(time.tickLabel(index))) /
                              2;
    EXPECT_GT(apart, halfWidths) << time.tickLabel(index).toStdString();
  }
  const PlotAxis& frequency = geometry.frequency;
  ASSERT_GE(frequency.tickCount(), 2);
  const double apart =
      geometry.pointAt(0, frequency.tick(0)).y() - geometry.pointAt(0, frequency.tick(1)).y();
  EXPECT_GT(apart, metrics.height());
  EXPECT_NE(frequency.tickLabel(0), frequency.tickLabel(1));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlotLabels,
                         testing::Values(LayoutCase{"a minute", 59.3, kSize},
                                         LayoutCase{"an hour", 3599.9, kSize},
                                         LayoutCase{"a day, narrow", 86399.9, kMinimumPlotSize},
                                         LayoutCase{"a second, wide", 1.2, QSize(1920, 1080)}));

TEST_F(PlotFolder, WritesSvgThatParsesAsXml) {
  QString error;
  ASSERT_TRUE(drawTrendPlot(zigzagRun(), path("trend.svg"), kSize, &error)) << error.toStdString();
  QFile file(path("trend.svg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray svg = file.readAll();

  QXmlStreamReader reader(svg);
  ASSERT_TRUE(reader.readNextStartElement());
  EXPECT_EQ(reader.name(), QStringLiteral("svg"));
  while (!reader.atEnd()) {
    reader.readNext();
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  EXPECT_TRUE(svg.contains("Frequency [Hz]"));
}

struct SuffixCase {
  const char* fileName;
  bool drawn;
};

void PrintTo(const SuffixCase& c, std::ostream* out) { *out << c.fileName; }

class PlotSuffix : public PlotFolder, public testing::WithParamInterface<SuffixCase> {};

TEST_P(PlotSuffix, ChoosesTheFormatOrSaysWhyNot) {
  const SuffixCase& c = GetParam();
  QString error;
  EXPECT_EQ(drawTrendPlot(zigzagRun(), path(c.fileName), kSize, &error), c.drawn);
  EXPECT_EQ(QFileInfo::exists(path(c.fileName)), c.drawn);
  EXPECT_EQ(error, c.drawn ? QString() : path(c.fileName) + ": a plot is written as .png or .svg");
}

INSTANTIATE_TEST_SUITE_P(Names, PlotSuffix,
                         testing::Values(SuffixCase{"trend.png", true},
                                         SuffixCase{"trend.PNG", true},
                                         SuffixCase{"trend.Svg", true},
                                         SuffixCase{"trend.jpg", false}, SuffixCase{"trend", false},
                                         SuffixCase{"trend.png.txt", false}));

TEST_F(PlotFolder, SaysWhyTheFileCannotBeWritten) {
  QString error;
  EXPECT_FALSE(drawTrendPlot(zigzagRun(), path("missing/trend.png"), kSize, &error));
  EXPECT_TRUE(error.startsWith(path("missing/trend.png") + " cannot be written: "))
      << error.toStdString();
}

TEST_F(PlotFolder, RefusesASizeTheLabelsDoNotFit) {
  QString error;
  EXPECT_FALSE(drawTrendPlot(zigzagRun(), path("trend.png"), QSize(479, 500), &error));
  EXPECT_EQ(error, path("trend.png") + ": a plot needs at least 480 x 300 pixels");
  EXPECT_FALSE(QFileInfo::exists(path("trend.png")));
}

}  // namespace

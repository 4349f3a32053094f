// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrendPlot.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <csignal>
#include <memory>
#include <vector>

#include "GuiApplication.h"
#include "HistogramPlot.h"
#include "MeasurementLog.h"

namespace {

// The plot draws with fonts, which need a QGuiApplication; offscreen, so that
// the test needs no display.
const QSize kSize(800, 500);

// Without a frequency the reading counts as timed out. The pass field is left alone, so a log
// built from these readings is unjudged until something sets it, as failingRun does.
Reading at(double seconds, std::optional<double> hertz) {
  Reading reading;
  // The clock time moves with the seconds, so both fields tell the same moment: at(0.25, ...) is
  // stamped 10:05:31.250. Rounding keeps a product just under a whole millisecond from losing one.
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
    // Even indexes give 2000.0 Hz and odd ones 2000.8 Hz, both inside the limits set below; index
    // 6, at 1.5 s, has none. The explicit optional gives both branches of the conditional one
    // type.
    log.readings.push_back(
        at(index * 0.25, timedOut ? std::nullopt : std::optional<double>(2000 + index % 2 * 0.8)));
  }
  log.limits = {1999.5, 2001.0};
  return log;
}

// The log as plot reads it, into as many columns as the chart's pixels.
PlotData dataOf(const MeasurementLog& log, QSize size = kSize) {
  PlotData data(QStringLiteral("log.csv"), 2 * size.width());
  for (const Reading& reading : log.readings) {
    data.add(reading);
  }
  data.setLimits(log.limits);
  return data;
}

// Judged against a band that the third reading falls outside of.
MeasurementLog failingRun() {
  MeasurementLog log{{at(0, 2000.0), at(1, 2000.2), at(2, 2003.0), at(3, 2000.1)},
                     {1999.0, 2001.0}};
  // The limits alone do not mark a reading, so the verdict is stored in each one here. 2003.0 Hz
  // lies above 2001.0 and fails; the other three pass.
  for (Reading& reading : log.readings) {
    reading.pass = log.limits.passes(reading);
  }
  return log;
}

// A pixel covers the range from its own coordinate up to the next, so a point at 12.7 lies in
// pixel 12. Flooring also holds left of zero, where a plain cast would pull -0.3 into pixel 0.
QPoint pixelAt(QPointF point) {
  return {static_cast<int>(std::floor(point.x())), static_cast<int>(std::floor(point.y()))};
}

// GoogleTest builds a new fixture for each test, so every test and every parameter starts with an
// empty folder of its own, which QTemporaryDir removes afterwards.
class PlotFolder : public testing::Test {
 protected:
  QString path(const char* name) const { return m_folder.filePath(QString::fromUtf8(name)); }

  QTemporaryDir m_folder;
};

struct LogCase {
  const char* name;
  MeasurementLog log;
};

// GoogleTest finds this overload through the namespace of the type and names the case by it in its
// messages; without it, the parameter would be dumped as raw bytes.
void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

// PlotFolder already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class TrendPlotPng : public PlotFolder, public testing::WithParamInterface<LogCase> {};

TEST_P(TrendPlotPng, PutsEachReadingWhereTheGeometrySays) {
  const MeasurementLog& log = GetParam().log;
  const PlotData data = dataOf(log);
  QString error;
  // Fatal, because the checks below would otherwise read pixels from a picture that does not
  // exist.
  ASSERT_TRUE(drawTrendPlot(data, path("trend.png"), kSize, &error)) << error.toStdString();
  const QImage image(path("trend.png"));
  ASSERT_EQ(image.size(), kSize);

  // The geometry is worked out from the same data and size as the picture, so its points can be
  // looked up directly as pixels.
  const PlotGeometry geometry = plotGeometry(data, kSize);
  for (const Reading& reading : log.readings) {
    if (reading.frequencyHertz) {
      const QPointF point = geometry.pointAt(reading.seconds, *reading.frequencyHertz);
      // A reading without a verdict is expected in the colour of a passing one.
      const QRgb color = reading.pass.value_or(true) ? kTrendPointColor : kFailedPointColor;
      EXPECT_TRUE(geometry.area.contains(point)) << reading.seconds << " s";
      EXPECT_EQ(image.pixel(pixelAt(point)), color) << reading.seconds << " s";
    } else {
      // A timeout has no frequency to be placed at, so its mark is looked for at the low end of
      // the frequency axis, at its own time.
      const QPointF mark = geometry.pointAt(reading.seconds, geometry.frequency.low);
      EXPECT_EQ(image.pixel(pixelAt(mark)), kNoFrequencyMarkColor) << reading.seconds << " s";
    }
  }
  // A spot in the middle, just under the top edge, must be neither colour; a chart flooded with
  // one of them could otherwise satisfy the loop above.
  const QPointF empty(geometry.area.center().x(), geometry.area.top() + 4);
  EXPECT_NE(image.pixel(pixelAt(empty)), kTrendPointColor);
  EXPECT_NE(image.pixel(pixelAt(empty)), kNoFrequencyMarkColor);
}

// Several cases leave an axis with nothing to span: one reading has neither a time nor a frequency
// range, equal frequencies have no height, and two timeouts give no frequency at all. The lone
// minimum of 1000 Hz lies far from readings near 2000 Hz.
INSTANTIATE_TEST_SUITE_P(
    Logs, TrendPlotPng,
    testing::Values(
        LogCase{"zigzag run with limits", zigzagRun()},
        LogCase{"one reading", {{at(0, 2000.0)}, {}}},
        LogCase{"equal frequencies", {{at(0, 1500.0), at(1, 1500.0), at(2, 1500.0)}, {}}},
        LogCase{"no frequency at all", {{at(0, std::nullopt), at(0.5, std::nullopt)}, {}}},
        LogCase{"minimum limit only, far below", {{at(0, 2000.0), at(3, 2000.5)}, {1000.0, {}}}},
        LogCase{"a failing reading among passing ones", failingRun()}));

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
  // The two readings fix both spans: 1.24 Hz in frequency, and from zero to the case's last second
  // in time.
  const MeasurementLog log = {{at(0, 1999.37), at(c.lastSeconds, 2000.61)}, {}};
  const PlotGeometry geometry = plotGeometry(dataOf(log, c.size), c.size);
  const QFontMetricsF metrics(plotLabelFont());

  const PlotAxis& time = geometry.time;
  ASSERT_GE(time.tickCount(), 2);
  for (int index = 1; index < time.tickCount(); ++index) {
    // Only x is compared, so the frequency handed to pointAt does not matter here.
    const double apart =
        geometry.pointAt(time.tick(index), 0).x() - geometry.pointAt(time.tick(index - 1), 0).x();
    const double halfWidths = (metrics.horizontalAdvance(time.tickLabel(index - 1)) +
                               metrics.horizontalAdvance(time.tickLabel(index))) /
                              2;
    EXPECT_GT(apart, halfWidths) << time.tickLabel(index).toStdString();
  }
  const PlotAxis& frequency = geometry.frequency;
  ASSERT_GE(frequency.tickCount(), 2);
  // Pixel rows count downwards, so the lower tick has the larger y and the difference comes out
  // positive.
  const double apart =
      geometry.pointAt(0, frequency.tick(0)).y() - geometry.pointAt(0, frequency.tick(1)).y();
  // Both labels have the same height, so half of each adds up to one full height.
  EXPECT_GT(apart, metrics.height());
  // Labels with too few decimals would read the same on neighbouring ticks, even when they do not
  // touch.
  EXPECT_NE(frequency.tickLabel(0), frequency.tickLabel(1));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlotLabels,
                         testing::Values(LayoutCase{"a minute", 59.3, kSize},
                                         LayoutCase{"an hour", 3599.9, kSize},
                                         LayoutCase{"a day, narrow", 86399.9, kMinimumPlotSize},
                                         LayoutCase{"a second, wide", 1.2, QSize(1920, 1080)}));

TEST_F(PlotFolder, WritesSvgThatParsesAsXml) {
  QString error;
  ASSERT_TRUE(drawTrendPlot(dataOf(zigzagRun()), path("trend.svg"), kSize, &error))
      << error.toStdString();
  QFile file(path("trend.svg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray svg = file.readAll();

  QXmlStreamReader reader(svg);
  ASSERT_TRUE(reader.readNextStartElement());
  EXPECT_EQ(reader.name(), QStringLiteral("svg"));
  // A syntax error also ends this loop, since atEnd() turns true on it; hasError() then tells a
  // broken file from a finished one.
  while (!reader.atEnd()) {
    reader.readNext();
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  // The axis title must be in the file as readable text, not just as drawn outlines.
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
  EXPECT_EQ(drawTrendPlot(dataOf(zigzagRun()), path(c.fileName), kSize, &error), c.drawn);
  // A refused name must leave nothing behind, so the return value, the file and the message are
  // all held to the same flag.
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
  EXPECT_FALSE(drawTrendPlot(dataOf(zigzagRun()), path("missing/trend.png"), kSize, &error));
  EXPECT_TRUE(error.startsWith(path("missing/trend.png") + " cannot be written: "))
      << error.toStdString();
}

// The time axis is labelled in the unit the span needs, its ticks still at
// seconds.
TEST(PlotTimeAxis, ChoosesSecondsMinutesOrHours) {
  // The last two cases show where the unit changes: 6000 s is 100 minutes and still in minutes,
  // while 240000 s, nearly 67 hours, is in hours.
  const struct {
    double lastSeconds;
    const char* unit;
  } cases[] = {{59, "s"}, {600, "min"}, {6000, "min"}, {240000, "h"}};
  for (const auto& c : cases) {
    const MeasurementLog log = {{at(0, 2000.0), at(c.lastSeconds, 2000.5)}, {}};
    const PlotGeometry geometry = plotGeometry(dataOf(log), kSize);
    EXPECT_EQ(geometry.timeUnit, c.unit) << c.lastSeconds;
    const double unit = geometry.time.unit;
    // Ticks are in seconds and unit is the seconds in one labelled unit, so with a unit of 60 a
    // tick at 120 must read 2. The comparison is exact, so the label may not be rounded.
    EXPECT_EQ(geometry.time.tickLabel(1).toDouble(), geometry.time.tick(1) / unit);
  }
}

// The histogram stacks the failures on the passes in their colours.
TEST_F(PlotFolder, HistogramShowsPassesAndFailures) {
  const PlotData data = dataOf(failingRun());
  QString error;
  ASSERT_TRUE(drawHistogram(data, path("histogram.png"), kSize, &error)) << error.toStdString();
  const QImage image(path("histogram.png"));
  ASSERT_EQ(image.size(), kSize);
  bool passed = false;
  bool failed = false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The colours must match exactly, so at least one pixel of each has to be free of blending
      // with its neighbours.
      passed = passed || image.pixel(x, y) == kTrendPointColor;
      failed = failed || image.pixel(x, y) == kFailedPointColor;
    }
  }
  EXPECT_TRUE(passed);
  EXPECT_TRUE(failed);
  int64_t counted = 0;
  for (const auto& [index, bin] : data.bins()) {
    counted += bin.passed + bin.failed;
    // Bin index covers the frequencies from index times the width up to, but not including, the
    // next multiple. With a width of 0.5 Hz, 2003.0 falls in bin 4006, from 2003.0 to 2003.5, and
    // no other bin may hold a failure.
    EXPECT_EQ(bin.failed > 0, static_cast<double>(index) * data.binHertz() <= 2003.0 &&
                                  static_cast<double>(index + 1) * data.binHertz() > 2003.0);
  }
  EXPECT_EQ(counted, 4);
}

// A million readings with one spike: the data stays within its columns, and
// the spike's pixel column still reaches it.
TEST(PlotData, KeepsMemoryBoundedAndSpikesVisible) {
  PlotData data(QStringLiteral("long.csv"), 2 * kSize.width());
  constexpr int kReadings = 1'000'000;
  for (int index = 0; index < kReadings; ++index) {
    // The other readings stay between 2000.00 and 2000.06 Hz, so 2100.0 can come from nowhere but
    // the spike.
    data.add(at(index * 0.2, index == 654321 ? 2100.0 : 2000.0 + (index % 7) * 0.01));
  }
  EXPECT_LE(data.columns().size(), static_cast<size_t>(2 * kSize.width()));
  EXPECT_LE(data.bins().size(), static_cast<size_t>(PlotData::kDefaultBins));
  EXPECT_EQ(data.statistics().readings(), kReadings);
  EXPECT_EQ(data.frequencySpan()->high, 2100.0);
  int spikes = 0;
  // An unjudged reading is kept in the passed range of its column. Exactly one column may reach
  // 2100 Hz: none would mean the spike was lost in merging, more that it was smeared.
  for (const auto& [index, column] : data.columns()) {
    spikes += column.passed && column.passed->high == 2100.0 ? 1 : 0;
  }
  EXPECT_EQ(spikes, 1);
}

// Runs joined in one log start again from 0 s: the later one is drawn after
// the earlier, where its clock puts it, with no line back.
TEST(PlotData, PutsAJoinedRunAfterTheOneBeforeIt) {
  PlotData data(QStringLiteral("joined.csv"), 2 * kSize.width());
  for (const double seconds : {0.0, 1.0, 2.0}) {
    data.add(at(seconds, 2000.0));
  }
  // Its seconds start again at 0 while its clock stands an hour after the first reading, and the
  // clock decides: it is expected at 3600 s.
  Reading later = at(0, 2001.0);
  later.time = later.time.addSecs(3600);
  data.add(later);
  EXPECT_EQ(data.runs(), 2);
  EXPECT_EQ(data.timeSpan()->high, 3600.0);
  const PlotColumn& last = data.columns().rbegin()->second;
  EXPECT_TRUE(last.breakBefore);
  EXPECT_EQ(last.first->seconds, 3600.0);
}

// Values no module gives, such as a log of another program might hold,
// give a chart, not undefined behaviour.
TEST_F(PlotFolder, DrawsExtremeValuesWithoutFault) {
  // The span between the first two values exceeds the largest double and overflows to infinity,
  // which the axis and pixel arithmetic has to survive.
  const MeasurementLog log = {{at(0, 1e308), at(1, -1e308), at(2, 2000.0)}, {}};
  QString error;
  EXPECT_TRUE(drawTrendPlot(dataOf(log), path("extreme.png"), kSize, &error))
      << error.toStdString();
}

// A disk that fills while a picture is written: both formats are drawn in
// memory first, so the write fails with its reason and the old picture
// stays whole. A file size limit stands in for the full disk.
TEST_F(PlotFolder, FullDiskKeepsTheOldPictureAndSaysWhy) {
  for (const char* name : {"trend.png", "trend.svg"}) {
    {
      // The block closes the file, and so flushes the old content, before the size limit comes
      // into force.
      QFile old(path(name));
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("good old picture");
    }
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // plot can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copying the old limits leaves the hard one as it was, so the soft limit can be raised again
    // afterwards without special rights.
    struct rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool drawn = drawTrendPlot(dataOf(zigzagRun()), path(name), kSize, &error);
    // The limit and the handler are put back before anything is checked, so that neither affects
    // the output of a failed check or the next round.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(drawn) << name;
    EXPECT_EQ(error, path(name) + " cannot be written: File too large");
    QFile kept(path(name));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "good old picture") << name;
  }
}

// The width is one pixel below the minimum of 480 while the height of 500 fits, so the width alone
// causes the refusal, and no file may be made.
TEST_F(PlotFolder, RefusesASizeTheLabelsDoNotFit) {
  QString error;
  EXPECT_FALSE(drawTrendPlot(dataOf(zigzagRun()), path("trend.png"), QSize(479, 500), &error));
  EXPECT_EQ(error, path("trend.png") + ": a plot needs 480 x 300 to 10000 x 10000 pixels");
  EXPECT_FALSE(QFileInfo::exists(path("trend.png")));
}

}  // namespace

// dulo517ctl measure on the recording driver with a clock of the test's own:
// each format for scripted counts, a zero count and a timed-out poll among
// them, the statistics after them, and the exit status.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <deque>

#include "CtlCommands.h"
#include "RecordingDriver.h"

namespace {

// Readings as the module answers them, after the counter set-up's read.
// The clock moves 55 ms a reading: the gate's wait ends at its first look,
// and a gate that never closes is given up at the 19th poll.
std::deque<uint8_t> threeReadings() {
  std::deque<uint8_t> answers = {0xFF};
  const auto reading = [&](std::deque<uint8_t> polls, std::deque<uint8_t> counters) {
    answers.insert(answers.end(), {41, 0, 0});
    answers.insert(answers.end(), polls.begin(), polls.end());
    answers.insert(answers.end(), counters.begin(), counters.end());
  };
  reading({40}, {0x0B, 0xFE, 0xF5, 0xFF});                         // 500 counts, 10 pulses
  reading({40}, {0x0B, 0xFE, 0xFF, 0xFF});                         // no converter pulse
  reading(std::deque<uint8_t>(19, 41), {0xFF, 0xFF, 0xFF, 0xFF});  // gate never closes
  return answers;
}

struct MeasureRun {
  int status = -1;
  QStringList lines;
  std::string statistics;
};

MeasureRun measure(ReadingFormat format, const Limits& limits) {
  recording::reset();
  recording::scriptReads(threeReadings());
  int64_t now = 0;
  Dulo517Module module(
      240, [&] { return now += 55; }, busyPacing());
  MeasureRequest request;
  request.count = 3;
  request.intervalMilliseconds = 0;
  request.format = format;
  request.limits = limits;
  QTemporaryFile output;
  EXPECT_TRUE(output.open());
  const StopFlags stop;
  MeasureRun run;
  // The statistics follow text readings, and keep out of a data file.
  if (format == ReadingFormat::Text) {
    testing::internal::CaptureStdout();
    run.status = runMeasure(module, request, output, stop);
    run.statistics = testing::internal::GetCapturedStdout();
  } else {
    testing::internal::CaptureStderr();
    run.status = runMeasure(module, request, output, stop);
    run.statistics = testing::internal::GetCapturedStderr();
  }
  output.seek(0);
  run.lines = QString::fromUtf8(output.readAll()).split('\n', Qt::SkipEmptyParts);
  return run;
}

constexpr const char* kStatistics =
    "readings: 3\ntimed out: 1\nmean: 2000.0000 Hz\nstandard deviation: -\n"
    "minimum: 2000.0000 Hz\nmaximum: 2000.0000 Hz\nAllan deviation: -\n";

TEST(MeasureCommand, CsvHasAHeaderAndARowEachWithEmptyFieldsForNoFrequency) {
  const MeasureRun run = measure(ReadingFormat::Csv, {});
  ASSERT_EQ(run.lines.size(), 4);
  EXPECT_EQ(run.lines[0],
            "time,seconds,reference_count,converter_count,frequency_hz,period_ms,timed_out,"
            "over_range,min_hz,max_hz,pass");
  const QStringList rows[] = {
      {"500", "10", "2000.0000", "0.50000", "0", "0", "", "", ""},
      {"500", "0", "", "", "0", "0", "", "", ""},
      {"0", "0", "", "", "1", "0", "", "", ""},
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(run.lines[i + 1].split(',').mid(2), rows[i]) << run.lines[i + 1].toStdString();
  }
  EXPECT_EQ(run.statistics, kStatistics);
  EXPECT_EQ(run.status, 0);
}

TEST(MeasureCommand, JsonIsAnObjectALineWithNullForNoFrequency) {
  const MeasureRun run = measure(ReadingFormat::Json, {1999.0, 2001.0});
  ASSERT_EQ(run.lines.size(), 3);
  const struct {
    int converterCount;
    bool hasFrequency;
    bool timedOut;
    bool pass;
  } expected[] = {{10, true, false, true}, {0, false, false, false}, {0, false, true, false}};
  for (int i = 0; i < 3; ++i) {
    const QJsonObject reading = QJsonDocument::fromJson(run.lines[i].toUtf8()).object();
    EXPECT_EQ(reading["converter_count"].toInt(), expected[i].converterCount);
    EXPECT_EQ(reading["frequency_hz"].isDouble(), expected[i].hasFrequency);
    EXPECT_EQ(reading["timed_out"].toBool(), expected[i].timedOut);
    EXPECT_EQ(reading["pass"].toBool(), expected[i].pass);
    EXPECT_EQ(reading["min_hz"].toDouble(), 1999.0);
  }
  EXPECT_EQ(run.statistics, kStatistics);
  // Two readings fell outside the limits.
  EXPECT_EQ(run.status, 1);
}

TEST(MeasureCommand, TextPutsTheStatisticsAfterTheReadings) {
  const MeasureRun run = measure(ReadingFormat::Text, {});
  ASSERT_EQ(run.lines.size(), 3);
  EXPECT_TRUE(run.lines[0].contains("2000.0000 Hz")) << run.lines[0].toStdString();
  EXPECT_TRUE(run.lines[2].contains("timed out")) << run.lines[2].toStdString();
  EXPECT_EQ(run.statistics, kStatistics);
}

}  // namespace

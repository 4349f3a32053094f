// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// dulo517ctl measure on the recording driver with a clock of the test's own:
// each format for scripted counts, a zero count and a timed-out poll among
// them, the statistics after them, the verdicts and the exit status.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <deque>

#include "CtlCommands.h"
#include "RecordingDriver.h"

namespace {

// One reading as the module answers it: the tick's control byte, the gate's
// two reads, the polls, then the counters.
void addReading(std::deque<uint8_t>& answers, const std::deque<uint8_t>& polls,
                const std::deque<uint8_t>& counters, bool first = false) {
  answers.insert(answers.end(), {41, 0, 0});
  if (first) {
    // The control byte is read once, before the gate.
    answers.erase(answers.end() - 3);
  }
  answers.insert(answers.end(), polls.begin(), polls.end());
  answers.insert(answers.end(), counters.begin(), counters.end());
}

// Readings as the module answers them, after the counter set-up's read.
// The clock moves 55 ms a reading: the gate's wait ends at its first look,
// and a gate that never closes is given up at the 19th poll.
std::deque<uint8_t> threeReadings() {
  std::deque<uint8_t> answers = {0xFF, 41};
  addReading(answers, {40}, {0x0B, 0xFE, 0xF5, 0xFF}, true);  // 500 counts, 10 pulses
  addReading(answers, {40}, {0x0B, 0xFE, 0xFF, 0xFF});        // no converter pulse
  addReading(answers, std::deque<uint8_t>(19, 41), {0xFF, 0xFF, 0xFF, 0xFF});  // never closes
  return answers;
}

struct MeasureRun {
  int status = -1;
  QStringList lines;
  std::string out;
  std::string err;
};

class MeasureCommand : public testing::Test {
 protected:
  MeasureRun measure(const std::deque<uint8_t>& answers, const MeasureRequest& request) {
    recording::reset();
    recording::scriptReads(answers);
    int64_t now = 0;
    Dulo517Module module(
        240, [&] { return now += 55; }, busyPacing());
    OutputStream output;
    EXPECT_TRUE(output.open(m_log));
    const StopFlags stop;
    MeasureRun run;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.status = runMeasure(module, request, output, stop);
    run.err = testing::internal::GetCapturedStderr();
    run.out = testing::internal::GetCapturedStdout();
    output.device().close();
    QFile log(m_log);
    if (log.open(QIODevice::ReadOnly)) {
      run.lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    return run;
  }

  MeasureRun measureThree(ReadingFormat format, const Limits& limits) {
    MeasureRequest request;
    request.count = 3;
    request.intervalMilliseconds = 0;
    request.format = format;
    request.limits = limits;
    return measure(threeReadings(), request);
  }

  QTemporaryDir m_folder;
  const QString m_log = m_folder.filePath(QStringLiteral("log"));
};

constexpr const char* kStatistics =
    "readings: 3\ntimed out: 1\nover range: 0\nfailed: 0\nmean: 2000 Hz\n"
    "standard deviation: -\nminimum: 2000 Hz\nmaximum: 2000 Hz\nAllan deviation: -\n"
    "reference correction: 0 ppm\n";

TEST_F(MeasureCommand, CsvHasAHeaderAndARowEachWithEmptyFieldsForNoFrequency) {
  const MeasureRun run = measureThree(ReadingFormat::Csv, {});
  ASSERT_EQ(run.lines.size(), 4);
  EXPECT_EQ(run.lines[0],
            "time,seconds,reference_count,converter_count,frequency_hz,period_ms,timed_out,"
            "over_range,min_hz,max_hz,pass,resolution_hz,reference_ppm");
  const QStringList rows[] = {
      {"500", "10", "2000", "0.5", "0", "0", "", "", "", "4", "0"},
      {"500", "0", "", "", "0", "0", "", "", "", "", "0"},
      {"0", "0", "", "", "1", "0", "", "", "", "", "0"},
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(run.lines[i + 1].split(',').mid(2), rows[i]) << run.lines[i + 1].toStdString();
  }
  // The statistics as key,value on standard error: the data file holds data.
  EXPECT_NE(run.err.find("key,value\nreadings,3\ntimed_out,1\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0);
}

TEST_F(MeasureCommand, JsonLinesIsAnObjectALineWithNullForNoFrequency) {
  const MeasureRun run = measureThree(ReadingFormat::Json, {1999.0, 2001.0});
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
  // One object on standard error, then the line that says why the run failed.
  const QStringList err = QString::fromStdString(run.err).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(err.size(), 2) << run.err;
  const QJsonObject statistics = QJsonDocument::fromJson(err[0].toUtf8()).object();
  EXPECT_EQ(statistics["readings"].toInt(), 3);
  EXPECT_EQ(statistics["failed"].toInt(), 1);
  EXPECT_EQ(statistics["timed_out"].toInt(), 1);
  EXPECT_EQ(statistics["mean_hz"].toDouble(), 2000.0);
  EXPECT_TRUE(
      err[1].contains("1 of 3 readings failed the limits, 1 of 3 timed out (at most 0 "
                      "may)"))
      << err[1].toStdString();
  EXPECT_EQ(run.status, 1);
}

TEST_F(MeasureCommand, TextPutsTheStatisticsAfterTheReadings) {
  MeasureRequest request;
  request.count = 3;
  request.intervalMilliseconds = 0;
  request.outputPath = m_log;
  const MeasureRun run = measure(threeReadings(), request);
  ASSERT_EQ(run.lines.size(), 3);
  EXPECT_TRUE(run.lines[0].contains(" 2000 Hz")) << run.lines[0].toStdString();
  EXPECT_TRUE(run.lines[0].contains("res 4.0 Hz")) << run.lines[0].toStdString();
  EXPECT_TRUE(run.lines[2].contains("timed out")) << run.lines[2].toStdString();
  EXPECT_EQ(run.out, kStatistics);
}

// 110 periods in 5500 counts are 2000 Hz exactly: a band of that frequency
// alone passes it.
TEST_F(MeasureCommand, ExactlyTheLimitPasses) {
  std::deque<uint8_t> answers = {0xFF, 41};
  // 5500 counts (65535 - 5500 = 0xEA83), 110 pulses (0xFF91).
  addReading(answers, {40}, {0x83, 0xEA, 0x91, 0xFF}, true);
  MeasureRequest request;
  request.format = ReadingFormat::Csv;
  request.limits = {2000.0, 2000.0};
  const MeasureRun run = measure(answers, request);
  ASSERT_EQ(run.lines.size(), 2);
  EXPECT_EQ(run.lines[1].split(',').mid(2, 3), QStringList({"5500", "110", "2000"}));
  EXPECT_EQ(run.lines[1].split(',')[10], "1");
  EXPECT_EQ(run.status, 0) << run.err;
}

// Counts read after a gate that never closed stand for no frequency, and
// fail the limits even though they would give one inside the band.
TEST_F(MeasureCommand, TimedOutReadingWithCountsHasNoFrequencyAndFails) {
  std::deque<uint8_t> answers = {0xFF, 41};
  addReading(answers, std::deque<uint8_t>(19, 41), {0x83, 0xEA, 0x91, 0xFF}, true);
  MeasureRequest request;
  request.format = ReadingFormat::Csv;
  request.limits = {1999.0, 2001.0};
  request.maxTimeouts = 1;
  const MeasureRun run = measure(answers, request);
  ASSERT_EQ(run.lines.size(), 2);
  const QStringList fields = run.lines[1].split(',');
  EXPECT_EQ(fields.mid(2, 2), QStringList({"5500", "110"}));
  EXPECT_EQ(fields[4], "");
  EXPECT_EQ(fields[6], "1");
  EXPECT_EQ(fields[10], "0");
  EXPECT_EQ(run.status, 1);
}

// Timeouts beyond --max-timeouts fail a run whose frequencies pass.
TEST_F(MeasureCommand, TooManyTimeoutsFailTheRun) {
  const struct {
    std::optional<int64_t> maxTimeouts;
    Limits limits;
    int status;
    // With limits, a reading that timed out counts as timed out, not as
    // one that failed them: --max-timeouts lets it pass.
    const char* failure;
  } cases[] = {{std::nullopt, {}, 0, ""},
               {0, {}, 1, "1 of 2 timed out (at most 0 may)"},
               {1, {}, 0, ""},
               {std::nullopt, {1.0, {}}, 1, "1 of 2 timed out (at most 0 may)"},
               {1, {1.0, 3000.0}, 0, ""},
               {1, {1.0, 1500.0}, 1, "1 of 2 readings failed the limits\n"}};
  for (const auto& c : cases) {
    std::deque<uint8_t> answers = {0xFF, 41};
    addReading(answers, {40}, {0x0B, 0xFE, 0xF5, 0xFF}, true);
    addReading(answers, std::deque<uint8_t>(19, 41), {0xFF, 0xFF, 0xFF, 0xFF});
    MeasureRequest request;
    request.count = 2;
    request.intervalMilliseconds = 0;
    request.maxTimeouts = c.maxTimeouts;
    request.limits = c.limits;
    const MeasureRun run = measure(answers, request);
    EXPECT_EQ(run.status, c.status) << c.maxTimeouts.value_or(-1);
    EXPECT_NE(run.err.find(c.failure), std::string::npos) << run.err;
  }
}

// Nothing answers at the address: yesterday's log is left as it was.
TEST_F(MeasureCommand, ModuleThatDoesNotAnswerLeavesTheLogAlone) {
  {
    QFile log(m_log);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("yesterday\n");
  }
  MeasureRequest request;
  request.format = ReadingFormat::Csv;
  const MeasureRun run = measure({0xFF, 0xFF}, request);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.lines, QStringList{"yesterday"});
  EXPECT_NE(run.err.find("nothing answers at address 240"), std::string::npos) << run.err;
}

// stats of the log a run wrote gives the statistics the run printed, to the
// last digit, in CSV and in JSON Lines, with the reference correction the
// run applied and stats does not apply again.
TEST_F(MeasureCommand, StatsOfTheLogEqualTheRunsStatistics) {
  for (const auto& [format, ppm] :
       {std::pair{ReadingFormat::Csv, 0.0}, std::pair{ReadingFormat::Json, 0.0},
        std::pair{ReadingFormat::Csv, 50.0}, std::pair{ReadingFormat::Json, 50.0}}) {
    std::deque<uint8_t> answers = {0xFF, 41};
    const std::deque<uint8_t> counters[] = {{0x83, 0xEA, 0x91, 0xFF},   // 5500, 110
                                            {0x82, 0xEA, 0x91, 0xFF},   // 5501, 110
                                            {0x7F, 0xEA, 0x91, 0xFF},   // 5504, 110
                                            {0x83, 0xEA, 0x92, 0xFF}};  // 5500, 109
    for (size_t index = 0; index < std::size(counters); ++index) {
      addReading(answers, {40}, counters[index], index == 0);
    }
    MeasureRequest request;
    request.count = 4;
    request.intervalMilliseconds = 0;
    request.format = format;
    request.referencePpm = ppm;
    const std::string runStatistics = measure(answers, request).err;
    StatsRequest stats;
    stats.logPath = m_log;
    stats.format = format;
    testing::internal::CaptureStdout();
    EXPECT_EQ(runStats(stats), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), runStatistics);
    // 5500 counts of 110 periods are 2000 Hz, read 50 ppm fast: 2000.1 Hz.
    stats.format = ReadingFormat::Text;
    testing::internal::CaptureStdout();
    EXPECT_EQ(runStats(stats), 0);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find(ppm == 0 ? "maximum: 2000.0 Hz" : "maximum: 2000.1 Hz"), std::string::npos)
        << text;
    EXPECT_NE(
        text.find(ppm == 0 ? "reference correction: 0 ppm\n" : "reference correction: 50 ppm\n"),
        std::string::npos)
        << text;
  }
}

}  // namespace

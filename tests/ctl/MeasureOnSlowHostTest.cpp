// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// dulo517ctl measure --gate auto at 1 MHz on the simulated module in real
// time, on a machine that holds every gate open past its wait: the gate
// leaves room for the hold this machine shows, so that the converter
// counter's 65,535 counts never run round, and a reading held far past that
// room is taken again and counted.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <thread>

#include "CtlCommands.h"
#include "SimulatedBench.h"

namespace {

constexpr double kConverterHertz = 1'000'000;
constexpr int64_t kReadings = 8;

struct SlowRun {
  int status = -1;
  std::vector<QJsonObject> rows;
  QJsonObject summary;
  // The gate auto chose by the first reading.
  int64_t gateMilliseconds = 0;
  std::string err;
};

// Sleeps through each gate's wait and then heldMilliseconds(gate) more: the
// gate's n-th wait, from 0, is held that long before the closing read.
MeasurementPacing slowHost(std::function<int64_t(int)> heldMilliseconds) {
  MeasurementPacing pacing = sleepingPacing();
  pacing.gate = [held = std::move(heldMilliseconds), waits = 0](int64_t remaining) mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(remaining + held(waits++)));
  };
  return pacing;
}

class MeasureOnSlowHost : public testing::Test {
 protected:
  SlowRun measure(MeasurementPacing pacing) {
    simulatedBench().module().setConverterHertz(kConverterHertz);
    Dulo517Module module(simulatedBench().module().baseAddress(), steadyMilliseconds,
                         std::move(pacing));
    MeasureRequest request;
    request.count = kReadings;
    request.intervalMilliseconds = 0;
    request.format = ReadingFormat::Json;
    request.autoGate = true;
    OutputStream output;
    EXPECT_TRUE(output.open(m_log));
    const StopFlags stop;
    SlowRun run;
    testing::internal::CaptureStderr();
    run.status = runMeasure(module, request, output, stop);
    run.err = testing::internal::GetCapturedStderr();
    output.device().close();
    QFile log(m_log);
    EXPECT_TRUE(log.open(QIODevice::ReadOnly));
    for (const QByteArray& line : log.readAll().split('\n')) {
      if (!line.isEmpty()) {
        run.rows.push_back(QJsonDocument::fromJson(line).object());
      }
    }
    const QString err = QString::fromStdString(run.err);
    for (const QString& line : err.split('\n')) {
      if (line.startsWith('{')) {
        run.summary = QJsonDocument::fromJson(line.toUtf8()).object();
      }
    }
    const QRegularExpressionMatch gate =
        QRegularExpression(QStringLiteral("gate (\\d+) ms, the finest")).match(err);
    run.gateMilliseconds = gate.hasMatch() ? gate.captured(1).toLongLong() : 0;
    return run;
  }

  QTemporaryDir m_folder;
  const QString m_log = m_folder.filePath(QStringLiteral("log.jsonl"));
};

// A reading whose converter count is its whole pulses: at 1 MHz, ten for
// each reference count of 10 us, to within the counts' edges.
testing::AssertionResult counterDidNotRunRound(const QJsonObject& row) {
  const int reference = row["reference_count"].toInt();
  const int converter = row["converter_count"].toInt();
  if (!row["over_range"].toBool() && std::abs(converter - reference * 10) <= 10) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << converter << " converter counts in " << reference << " reference counts"
         << (row["over_range"].toBool() ? ", over range" : "");
}

// Held 6 ms past every wait, a 62 ms gate would stay open 68 ms and run the
// counter round: the gate leaves the 6 ms the first reading showed.
TEST_F(MeasureOnSlowHost, GateLeavesTheHoldTheMachineShows) {
  const SlowRun run = measure(slowHost([](int) { return 6; }));
  EXPECT_GE(run.gateMilliseconds, 50) << run.err;
  EXPECT_LE(run.gateMilliseconds, 59) << run.err;
  ASSERT_EQ(run.rows.size(), kReadings) << run.err;
  for (const QJsonObject& row : run.rows) {
    EXPECT_TRUE(counterDidNotRunRound(row)) << run.err;
  }
  EXPECT_EQ(run.summary["over_range"].toInt(-1), 0) << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
}

// One wait held 40 ms past the room the gate leaves runs the counter round:
// that reading is taken again, the summary counts it, and the log holds
// every reading true.
TEST_F(MeasureOnSlowHost, ReadingHeldFarPastTheRoomIsTakenAgainAndCounted) {
  // The first wait is the reading the gate is chosen by; the fourth, the
  // third of the run.
  const SlowRun run = measure(slowHost([](int wait) { return wait == 3 ? 40 : 6; }));
  ASSERT_EQ(run.rows.size(), kReadings) << run.err;
  for (const QJsonObject& row : run.rows) {
    EXPECT_TRUE(counterDidNotRunRound(row)) << run.err;
  }
  EXPECT_GE(run.summary["taken_again"].toInt(), 1) << run.err;
  EXPECT_EQ(run.summary["readings"].toInt(), kReadings) << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace

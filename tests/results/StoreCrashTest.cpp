// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A bench killed (kill -9) at any moment leaves the store sound: each run in
// it whole, or incomplete with the steps it saved whole, and never an
// outcome without its measurements; the next bench writes on.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <set>

#include "CoreApplication.h"
#include "StoreCheck.h"
#include "TestDatabase.h"

namespace {

constexpr int kKills = 12;

// Waits until the writer has committed its first run, so that the kill
// falls among its writes, not in its start-up.
bool waitForFirstRun(QProcess& writer) {
  QByteArray output;
  while (!output.contains("done ")) {
    if (!writer.waitForReadyRead(30'000)) {
      return false;
    }
    output += writer.readAllStandardOutput();
  }
  return true;
}

TEST(StoreCrashTest, AWriterKilledAtAnyMomentLeavesEachRunWholeOrIncomplete) {
  const TestDatabase database;
  // A fixed seed: the same moments each time the test runs.
  QRandomGenerator random(517);
  for (int kill = 0; kill < kKills; ++kill) {
    QProcess writer;
    // Step by step with short pauses: killed mostly inside a run, often
    // inside a commit. Whole runs: killed inside a commit.
    const bool stepByStep = kill % 2 == 0;
    writer.start(
        QStringLiteral(STORE_WRITER),
        {database.addressText(), QStringLiteral("100000"), QStringLiteral("KILL%1").arg(kill),
         stepByStep ? QStringLiteral("steps") : QStringLiteral("whole"), QStringLiteral("2")});
    ASSERT_TRUE(waitForFirstRun(writer)) << writer.readAllStandardError().toStdString();
    QThread::usleep(random.bounded(1000, 150'000));
    ASSERT_EQ(::kill(static_cast<pid_t>(writer.processId()), SIGKILL), 0);
    ASSERT_TRUE(writer.waitForFinished(30'000));
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
  }

  if (!database.isPostgresql()) {
    EXPECT_EQ(storecheck::integrity(database.address().sqlitePath), QStringLiteral("ok"));
  }
  QString error;
  const auto store = ResultsStore::open(database.address(), &error);
  ASSERT_NE(store, nullptr) << error.toStdString();
  std::set<QString> ids;
  const storecheck::Counts counts = storecheck::checkRuns(*store, ids);
  EXPECT_GE(counts.complete, kKills);
  // Killed inside a run at least once: the check above saw incomplete runs.
  EXPECT_GE(counts.incomplete, 1);

  // The store takes new runs after all that.
  QProcess writer;
  writer.start(QStringLiteral(STORE_WRITER), {database.addressText(), QStringLiteral("3"),
                                              QStringLiteral("AFTER"), QStringLiteral("steps")});
  ASSERT_TRUE(writer.waitForFinished(60'000));
  EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
  EXPECT_EQ(store->runCount(QStringLiteral("AFTER-2")), 1);
}

}  // namespace

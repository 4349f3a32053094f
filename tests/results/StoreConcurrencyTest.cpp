// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Four benches writing to one store at once (one SQLite file, or one
// PostgreSQL database under with-postgresql.sh) lose nothing: every run each
// of them committed is there, whole, under an id of its own.
#include <gtest/gtest.h>

#include <QProcess>
#include <memory>
#include <set>

#include "CoreApplication.h"
#include "StoreCheck.h"
#include "TestDatabase.h"

namespace {

constexpr int kWriters = 4;
constexpr int kRunsEach = 50;

TEST(StoreConcurrencyTest, FourWritersOfFiftyRunsEachLoseNothing) {
  const TestDatabase database;
  // Half of them save whole runs, half step by step, so that short and long
  // writes contend.
  std::vector<std::unique_ptr<QProcess>> writers;
  for (int index = 0; index < kWriters; ++index) {
    auto writer = std::make_unique<QProcess>();
    writer->start(
        QStringLiteral(STORE_WRITER),
        {database.addressText(), QString::number(kRunsEach), QStringLiteral("BENCH%1").arg(index),
         index % 2 == 0 ? QStringLiteral("whole") : QStringLiteral("steps")});
    writers.push_back(std::move(writer));
  }
  std::set<QString> committed;
  for (const auto& writer : writers) {
    ASSERT_TRUE(writer->waitForFinished(300'000));
    EXPECT_EQ(writer->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
    for (const QByteArray& line : writer->readAllStandardOutput().split('\n')) {
      if (line.startsWith("done ")) {
        committed.insert(QString::fromLatin1(line.mid(5)));
      }
    }
  }
  EXPECT_EQ(committed.size(), size_t{kWriters} * kRunsEach);

  if (!database.isPostgresql()) {
    EXPECT_EQ(storecheck::integrity(database.address().sqlitePath), QStringLiteral("ok"));
  }
  QString error;
  const auto store = ResultsStore::open(database.address(), &error);
  ASSERT_NE(store, nullptr) << error.toStdString();
  std::set<QString> found;
  const storecheck::Counts counts = storecheck::checkRuns(*store, found);
  EXPECT_EQ(counts.complete, kWriters * kRunsEach);
  EXPECT_EQ(counts.incomplete, 0);
  EXPECT_EQ(found, committed);
  for (int index = 0; index < kWriters; ++index) {
    EXPECT_EQ(store->runCount(QStringLiteral("BENCH%1-7").arg(index)), 1);
  }
}

}  // namespace

// Runs spooled while their store is away, and synced afterwards: a record
// read back from its JSON to the millisecond, each spooled run uploaded once
// to the store it was meant for, a second sync changing nothing, a run begun
// in the store before it went away finished there, and a file kept while its
// store cannot be reached. On SQLite, and on PostgreSQL under
// with-postgresql.sh.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "CoreApplication.h"
#include "RecordJson.h"
#include "ResultsStore.h"
#include "SampleRecord.h"
#include "Spool.h"
#include "TestDatabase.h"

namespace {

constexpr int64_t kStart = int64_t{1'800'000'000'123};

std::string json(const TestRecord& record) {
  return QJsonDocument(recordToJson(record)).toJson().toStdString();
}

TEST(RecordJsonTest, ARecordComesBackFromItsJsonToTheMillisecond) {
  TestRecord failed = sample::record(QStringLiteral("D517-1"), sample::newRunId(), kStart, 500);
  failed.measurements[1].value.reset();
  failed.sweeps[0].points[3].hertz.reset();
  TestRecord incomplete = sample::record(QStringLiteral("D517-2"), sample::newRunId(), kStart);
  incomplete.outcome.reset();
  TestRecord error = sample::record(QStringLiteral("D517-3"), sample::newRunId(), kStart);
  error.outcome = Outcome::Error;
  error.reason = QStringLiteral("nothing answers at the address");
  for (const TestRecord& record : {failed, incomplete, error}) {
    QString problem;
    const auto back = recordFromJson(recordToJson(record), &problem);
    ASSERT_TRUE(back) << problem.toStdString();
    EXPECT_EQ(json(*back), json(record));
    EXPECT_EQ(back->startedMs, record.startedMs);
    EXPECT_EQ(back->steps[2].startedMs, record.steps[2].startedMs);
    EXPECT_EQ(back->outcome, record.outcome);
  }
  QString problem;
  EXPECT_FALSE(recordFromJson(QJsonObject{{"run_id", "x"}}, &problem));
}

class SpoolTest : public testing::Test {
 protected:
  std::unique_ptr<ResultsStore> openStore() const {
    QString error;
    auto store = ResultsStore::open(m_database.address(), &error);
    EXPECT_NE(store, nullptr) << error.toStdString();
    return store;
  }

  void spool(const TestRecord& record, const DatabaseAddress& address) const {
    QString error;
    ASSERT_TRUE(spoolRecord(m_spool.path(), record, address, &error)) << error.toStdString();
  }

  qsizetype spooledFiles() const {
    return QDir(m_spool.path()).entryList({QStringLiteral("*.json")}, QDir::Files).size();
  }

  TestDatabase m_database;
  QTemporaryDir m_spool;
};

TEST_F(SpoolTest, EachSpooledRunIsUploadedOnce) {
  std::vector<TestRecord> records;
  for (int index = 0; index < 3; ++index) {
    records.push_back(sample::record(QStringLiteral("D517-%1").arg(index), sample::newRunId(),
                                     kStart + index, index == 1 ? 500 : 0));
    spool(records.back(), m_database.address());
  }
  EXPECT_EQ(spooledFiles(), 3);
  const SyncResult first = syncSpool(m_spool.path());
  EXPECT_EQ(first.uploaded, 3);
  EXPECT_EQ(first.present, 0);
  EXPECT_TRUE(first.errors.isEmpty()) << first.errors.join('\n').toStdString();
  EXPECT_EQ(spooledFiles(), 0);
  const auto store = openStore();
  ASSERT_NE(store, nullptr);
  for (const TestRecord& record : records) {
    const auto stored = store->loadRun(record.runId);
    ASSERT_TRUE(stored) << store->lastError().toStdString();
    EXPECT_EQ(json(*stored), json(record));
    EXPECT_EQ(stored->planText, record.planText);
  }

  // Spooled again, as a bench that lost the answer to its commit would: the
  // store keeps one of each.
  for (const TestRecord& record : records) {
    spool(record, m_database.address());
  }
  const SyncResult second = syncSpool(m_spool.path());
  EXPECT_EQ(second.uploaded, 0);
  EXPECT_EQ(second.present, 3);
  EXPECT_EQ(spooledFiles(), 0);
  EXPECT_EQ(store->listRuns({})->size(), 3u);
  const SyncResult third = syncSpool(m_spool.path());
  EXPECT_EQ(third.uploaded + third.present, 0);
}

TEST_F(SpoolTest, ARunBegunInTheStoreIsFinishedThere) {
  const TestRecord record = sample::record(QStringLiteral("D517-9"), sample::newRunId(), kStart);
  {
    const auto store = openStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->beginRun(record));
    ASSERT_TRUE(store->saveStep(record, 0));
    ASSERT_TRUE(store->saveStep(record, 4));
  }
  spool(record, m_database.address());
  const SyncResult sync = syncSpool(m_spool.path());
  EXPECT_EQ(sync.uploaded, 1);
  const auto store = openStore();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(json(store->loadRun(record.runId).value()), json(record));
}

TEST_F(SpoolTest, ARunTestedWhileAwayTakesTheApprovalItsPlanHadThen) {
  {
    const auto store = openStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->approve(sample::plan(), sample::kPlanText, QStringLiteral("QE"),
                               QStringLiteral("qe")));
  }
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  const TestRecord after = sample::record(QStringLiteral("late"), sample::newRunId(), now + 1000);
  const TestRecord before =
      sample::record(QStringLiteral("early"), sample::newRunId(), now - 86'400'000);
  spool(after, m_database.address());
  spool(before, m_database.address());
  EXPECT_EQ(syncSpool(m_spool.path()).uploaded, 2);
  const auto store = openStore();
  EXPECT_TRUE(store->loadRun(after.runId)->plan.approved);
  EXPECT_FALSE(store->loadRun(before.runId)->plan.approved);
}

TEST_F(SpoolTest, AFileStaysWhileItsStoreCannotBeReached) {
  DatabaseAddress away;
  away.sqlitePath = QStringLiteral("/proc/no-such-folder/results.sqlite");
  spool(sample::record(QStringLiteral("A"), sample::newRunId(), kStart), away);
  spool(sample::record(QStringLiteral("B"), sample::newRunId(), kStart), away);
  const TestRecord reachable = sample::record(QStringLiteral("C"), sample::newRunId(), kStart);
  spool(reachable, m_database.address());
  const SyncResult sync = syncSpool(m_spool.path());
  EXPECT_EQ(sync.uploaded, 1);
  EXPECT_EQ(sync.errors.size(), 2);
  EXPECT_EQ(spooledFiles(), 2);
  EXPECT_EQ(openStore()->runCount(QStringLiteral("C")), 1);
}

}  // namespace

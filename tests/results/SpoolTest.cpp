// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Runs spooled while their store is away, and synced afterwards: a record
// read back from its JSON to the millisecond, each spooled run uploaded once
// to the store it was meant for, a second sync changing nothing, a run begun
// in the store before it went away finished there, a file kept while its
// store cannot be reached or is not the one in use, any file the spool did
// not write itself moved aside and never uploaded, a full disk told and
// nothing claimed, and syncs at once losing and doubling nothing. On SQLite,
// and on PostgreSQL under with-postgresql.sh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <thread>

#include "CoreApplication.h"
#include "FullDisk.h"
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
  incomplete.referenceAccuracyPpm = 2.5;
  incomplete.measurements[2].uncertainty = 0.625;
  incomplete.measurements[2].marginal = true;
  TestRecord error = sample::record(QStringLiteral("D517-3"), sample::newRunId(), kStart);
  error.outcome = Outcome::Error;
  error.reason = QStringLiteral("nothing answers at the address");
  error.engineering = true;
  error.workOrder = QStringLiteral("WO-2026-0042");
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

// A record as format 1 wrote it: steps numbered from 0, no readings.
const char* const kFirstFormatRecord = R"({
  "format": "dulo517-test-record", "format_version": 1,
  "run_id": "0a1b2c3d-0000-4000-8000-0000000000f1", "serial": "D517-000901",
  "part_number": "DULO-517",
  "plan": {"name": "DULO-517 final test", "version": "1", "approved": false,
           "sha256": "5e2b8d7e0f3c4a1b9d6e2f7a8c0b1d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c"},
  "station": "bench-1", "operator": "Ada", "login": "ada", "program_version": "1.0",
  "simulated": true, "simulated_unit": "", "started": "2027-01-15T08:00:00.000Z",
  "ended": "2027-01-15T08:00:01.000Z", "status": "COMPLETED", "verdict": "PASS", "reason": "",
  "steps": [
    {"index": 0, "kind": "reset", "name": "", "outcome": "PASS",
     "started": "2027-01-15T08:00:00.000Z", "duration_ms": 5},
    {"index": 1, "kind": "measure", "name": "f_0mV", "outcome": "PASS",
     "started": "2027-01-15T08:00:00.005Z", "duration_ms": 300},
    {"index": 2, "kind": "sweep", "name": "transfer", "outcome": "PASS",
     "started": "2027-01-15T08:00:00.305Z", "duration_ms": 600}],
  "measurements": [
    {"name": "f_0mV", "step": 1, "dac_code": 2048, "mode_byte": 10, "value": 2000.5,
     "unit": "Hz", "low": 1900, "high": 2100, "expected": [], "readings": 5,
     "standard_deviation": 0.25, "gate_ms": 55, "outcome": "PASS", "reason": ""}],
  "sweeps": [
    {"name": "transfer", "step": 2, "gain_hz_per_mv": 1.0, "offset_hz": 2000.0,
     "points": [{"dac_code": 1548, "mv": -500, "hz": 1500.0}]}]
})";

QJsonObject firstFormatRecord() {
  return QJsonDocument::fromJson(QByteArray(kFirstFormatRecord)).object();
}

// Where each part of the record is, by the steps' places from 0.
std::vector<int> stepPlaces(const TestRecord& record) {
  std::vector<int> places;
  for (const StepRecord& step : record.steps) {
    places.push_back(step.index);
  }
  places.push_back(record.measurements.at(0).stepIndex);
  places.push_back(record.sweeps.at(0).stepIndex);
  return places;
}

// Format 1 numbered the steps from 0, format 2 from 1: a record of either
// reads back to the same steps.
TEST(RecordJsonTest, ARecordOfTheFirstFormatKeepsItsStepsWhereTheyWere) {
  QString problem;
  const auto old = recordFromJson(firstFormatRecord(), &problem);
  ASSERT_TRUE(old) << problem.toStdString();
  EXPECT_EQ(stepPlaces(*old), (std::vector<int>{0, 1, 2, 1, 2}));
  EXPECT_TRUE(old->measurements[0].rawReadings.empty());
  const QJsonObject again = recordToJson(*old);
  EXPECT_EQ(again["format_version"].toInt(), 2);
  EXPECT_EQ(again["steps"][0]["index"].toInt(), 1);
  EXPECT_EQ(again["measurements"][0]["step"].toInt(), 2);
  const auto back = recordFromJson(again, &problem);
  ASSERT_TRUE(back) << problem.toStdString();
  EXPECT_EQ(stepPlaces(*back), stepPlaces(*old));
  EXPECT_EQ(json(*back), json(*old));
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
    ASSERT_TRUE(spoolRecord(m_spool, record, address, &error)) << error.toStdString();
  }

  SyncResult sync() const { return syncSpool(m_spool, m_database.address()); }

  QString spooledPath(const TestRecord& record) const {
    return m_spool + QLatin1Char('/') + record.runId + QStringLiteral(".json");
  }

  qsizetype spooledFiles() const {
    return QDir(m_spool).entryList({QStringLiteral("*.json")}, QDir::Files).size();
  }

  // Everything in the spool folder, hidden files too.
  QStringList spoolEntries() const {
    return QDir(m_spool).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                   QDir::NoDotAndDotDot);
  }

  QTemporaryDir m_state;
  QString m_spool = m_state.filePath(QStringLiteral("spool"));
  TestDatabase m_database;
};

mode_t modeOf(const QString& path) {
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST_F(SpoolTest, EachSpooledRunIsUploadedOnce) {
  std::vector<TestRecord> records;
  for (int index = 0; index < 3; ++index) {
    records.push_back(sample::record(QStringLiteral("D517-%1").arg(index), sample::newRunId(),
                                     kStart + index, index == 1 ? 500 : 0));
    records.back().workOrder = index == 2 ? QStringLiteral("WO-2") : QString();
    spool(records.back(), m_database.address());
  }
  EXPECT_EQ(spooledFiles(), 3);
  const SyncResult first = sync();
  EXPECT_EQ(first.uploaded, 3);
  EXPECT_EQ(first.present, 0);
  EXPECT_TRUE(first.left.isEmpty()) << first.left.join('\n').toStdString();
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
  const SyncResult second = sync();
  EXPECT_EQ(second.uploaded, 0);
  EXPECT_EQ(second.present, 3);
  EXPECT_EQ(spooledFiles(), 0);
  EXPECT_EQ(store->listRuns({})->size(), 3u);
  const SyncResult third = sync();
  EXPECT_EQ(third.uploaded + third.present, 0);
}

// A file the version before uncertainties were kept spooled, signed as it
// signed them, without a decision rule, reference accuracy, uncertainties,
// marginal marks or work order: it is uploaded all the same, with none of
// them.
TEST_F(SpoolTest, AFileSpooledBeforeUncertaintiesWereKeptIsUploaded) {
  TestRecord record = sample::record(QStringLiteral("EARLIER"), sample::newRunId(), kStart);
  record.plan.decisionRule.clear();
  spool(record, m_database.address());
  QJsonObject document =
      QJsonDocument::fromJson(spoolDocument(record, m_database.address())).object();
  QJsonObject earlier = document.value(QLatin1String("record")).toObject();
  earlier.remove(QLatin1String("reference_accuracy_ppm"));
  earlier.remove(QLatin1String("work_order"));
  QJsonObject plan = earlier.value(QLatin1String("plan")).toObject();
  plan.remove(QLatin1String("decision_rule"));
  earlier.insert(QLatin1String("plan"), plan);
  QJsonArray measurements;
  for (const auto& value : earlier.value(QLatin1String("measurements")).toArray()) {
    QJsonObject measurement = value.toObject();
    measurement.remove(QLatin1String("uncertainty"));
    measurement.remove(QLatin1String("marginal"));
    measurements.append(measurement);
  }
  earlier.insert(QLatin1String("measurements"), measurements);
  document.insert(QLatin1String("record"), earlier);
  const QByteArray body = QJsonDocument(document).toJson(QJsonDocument::Compact) + '\n';
  ASSERT_FALSE(body.contains("marginal") || body.contains("work_order"));
  const QByteArray key = bytesOf(m_spool + QStringLiteral(".key"));
  ASSERT_TRUE(put(
      spooledPath(record),
      body + "hmac-sha256 " +
          QMessageAuthenticationCode::hash(body, key, QCryptographicHash::Sha256).toHex() + '\n'));

  const SyncResult result = sync();
  EXPECT_EQ(result.uploaded, 1) << result.left.join('\n').toStdString();
  const auto store = openStore();
  ASSERT_NE(store, nullptr);
  const auto stored = store->loadRun(record.runId);
  ASSERT_TRUE(stored) << store->lastError().toStdString();
  EXPECT_EQ(json(*stored), json(record));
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
  EXPECT_EQ(sync().uploaded, 1);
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
  EXPECT_EQ(sync().uploaded, 2);
  const auto store = openStore();
  EXPECT_TRUE(store->loadRun(after.runId)->plan.approved);
  EXPECT_FALSE(store->loadRun(before.runId)->plan.approved);
}

// A run begun after its plan's approval was revoked is an engineering run;
// one begun before the revocation keeps the approval it had.
TEST_F(SpoolTest, ARunTestedWhileAwayAfterARevocationIsAnEngineeringRun) {
  int64_t revokedMs = 0;
  int64_t approvedMs = 0;
  {
    const auto store = openStore();
    ASSERT_NE(store, nullptr);
    const PlanIdentity plan = sample::plan();
    ASSERT_TRUE(
        store->approve(plan, sample::kPlanText, QStringLiteral("QE"), QStringLiteral("qe")));
    QThread::msleep(5);
    ASSERT_TRUE(store->revoke(plan.name, plan.version, QStringLiteral("QE"), QStringLiteral("qe"),
                              QStringLiteral("limits too loose")));
    const auto approval = store->approvalOf(plan);
    ASSERT_TRUE(approval && approval->revoked);
    approvedMs = approval->approvedMs;
    revokedMs = approval->revoked->revokedMs;
  }
  ASSERT_LT(approvedMs, revokedMs);
  const TestRecord between =
      sample::record(QStringLiteral("between"), sample::newRunId(), approvedMs);
  const TestRecord after = sample::record(QStringLiteral("after"), sample::newRunId(), revokedMs);
  spool(between, m_database.address());
  spool(after, m_database.address());
  EXPECT_EQ(sync().uploaded, 2);
  const auto store = openStore();
  EXPECT_TRUE(store->loadRun(between.runId)->plan.approved);
  EXPECT_FALSE(store->loadRun(after.runId)->plan.approved);
}

// A run spooled by the program before readings were kept, its steps
// numbered from 0, is uploaded with each part at its own step.
TEST_F(SpoolTest, ARunSpooledInTheFirstFormatIsUploadedWithItsStepsInPlace) {
  spool(sample::record(QStringLiteral("D517-000900"), sample::newRunId(), kStart),
        m_database.address());
  const QByteArray key = bytesOf(m_spool + QStringLiteral(".key"));
  ASSERT_EQ(key.size(), 32);
  const QJsonObject record = firstFormatRecord();
  const QByteArray body = QJsonDocument(QJsonObject{{"database", m_database.addressText()},
                                                    {"plan_text", sample::kPlanText},
                                                    {"record", record}})
                              .toJson(QJsonDocument::Compact) +
                          '\n';
  const QString path =
      m_spool + QLatin1Char('/') + record["run_id"].toString() + QStringLiteral(".json");
  ASSERT_TRUE(put(
      path, body + "hmac-sha256 " +
                QMessageAuthenticationCode::hash(body, key, QCryptographicHash::Sha256).toHex() +
                '\n'));
  const SyncResult result = sync();
  EXPECT_EQ(result.uploaded, 2) << result.quarantined.join('\n').toStdString();
  const auto store = openStore();
  ASSERT_NE(store, nullptr);
  const auto stored = store->loadRun(record["run_id"].toString());
  ASSERT_TRUE(stored) << store->lastError().toStdString();
  EXPECT_EQ(stepPlaces(*stored), (std::vector<int>{0, 1, 2, 1, 2}));
}

// A sync uploads to the store in use only: runs meant for another wait,
// and are uploaded by a sync with that one, which leaves them while it
// cannot be reached. The address in a file is never opened otherwise.
TEST_F(SpoolTest, AFileWaitsForItsOwnStore) {
  DatabaseAddress away;
  away.sqlitePath = QStringLiteral("/proc/no-such-folder/results.sqlite");
  spool(sample::record(QStringLiteral("A"), sample::newRunId(), kStart), away);
  spool(sample::record(QStringLiteral("B"), sample::newRunId(), kStart), away);
  const TestRecord reachable = sample::record(QStringLiteral("C"), sample::newRunId(), kStart);
  spool(reachable, m_database.address());
  const SyncResult mine = sync();
  EXPECT_EQ(mine.uploaded, 1);
  ASSERT_EQ(mine.left.size(), 2);
  EXPECT_TRUE(
      mine.left[0].contains("meant for sqlite:/proc/no-such-folder/results.sqlite, not "
                            "for the store in use"))
      << mine.left[0].toStdString();
  EXPECT_EQ(spooledFiles(), 2);
  EXPECT_EQ(openStore()->runCount(QStringLiteral("C")), 1);

  const SyncResult theirs = syncSpool(m_spool, away);
  EXPECT_EQ(theirs.uploaded, 0);
  ASSERT_EQ(theirs.left.size(), 2);
  EXPECT_TRUE(theirs.left[0].contains("/proc/no-such-folder")) << theirs.left[0].toStdString();
  EXPECT_EQ(spooledFiles(), 2);
}

// The spool is the user's alone whatever the umask, a folder that others
// could write to narrowed; anything in it the spool did not write itself,
// or that others could have changed, is moved aside and never uploaded,
// even when its record would pass for one: another user's copy of a spooled
// file, a link to one, one changed, one an earlier version wrote unsigned,
// one writable by the group, and a 3 GB file, which is never read. What a
// writer killed half-way left is removed, once no writer could be at it.
TEST_F(SpoolTest, OnlyWhatTheSpoolWroteIsUploaded) {
  ASSERT_EQ(::mkdir(QFile::encodeName(m_spool).constData(), 0777), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(m_spool).constData(), 0777), 0);
  const mode_t umask = ::umask(0);
  const TestRecord good = sample::record(QStringLiteral("GOOD"), sample::newRunId(), kStart);
  spool(good, m_database.address());
  ::umask(umask);
  EXPECT_EQ(modeOf(m_spool), 0700u);
  EXPECT_EQ(modeOf(spooledPath(good)), 0600u);
  EXPECT_EQ(modeOf(m_spool + QStringLiteral(".key")), 0600u);
  const QByteArray signedBytes = bytesOf(spooledPath(good));

  // Each planted file holds the record of a unit that passed.
  struct Case {
    const char* name;
    const char* reason;
    std::function<bool(const QString& path)> plant;
  };
  const std::vector<Case> cases{
      {"others.json", "it belongs to user 65534",
       [&](const QString& path) {
         return ::geteuid() == 0 && put(path, signedBytes) &&
                ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
       }},
      {"link.json", "it is a link",
       [&](const QString& path) {
         const QString target = m_state.filePath(QStringLiteral("elsewhere.json"));
         return put(target, signedBytes) && QFile::link(target, path);
       }},
      {"changed.json", "its signature does not match",
       [&](const QString& path) {
         QByteArray bytes = signedBytes;
         bytes.replace("\"GOOD\"", "\"EVIL\"");
         return bytes != signedBytes && put(path, bytes);
       }},
      {"unsigned.json", "it is not signed",
       [&](const QString& path) {
         const TestRecord record =
             sample::record(QStringLiteral("UNSIGNED"), sample::newRunId(), kStart);
         return put(path, spoolDocument(record, m_database.address()) + '\n');
       }},
      {"group.json", "others may write to it",
       [&](const QString& path) {
         return put(path, signedBytes) && ::chmod(QFile::encodeName(path).constData(), 0664) == 0;
       }},
      {"huge.json", "it holds 3000000000 bytes",
       [&](const QString& path) {
         QFile file(path);
         return file.open(QIODevice::WriteOnly) && file.resize(3'000'000'000);
       }},
  };
  const QString leftover = m_spool + QStringLiteral("/.") + good.runId + QStringLiteral(".json.");
  ASSERT_TRUE(put(leftover + QStringLiteral("Old123"), "{\"datab"));
  const struct timespec anHourAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(leftover + "Old123").constData(), anHourAgo, 0),
            0);
  ASSERT_TRUE(put(leftover + QStringLiteral("New123"), "{\"datab"));
  QStringList plantedNames;
  for (const Case& c : cases) {
    if (c.plant(m_spool + QLatin1Char('/') + QLatin1String(c.name))) {
      plantedNames << QLatin1String(c.name);
    } else {
      // Only root can give a file to another user.
      EXPECT_STREQ(c.name, "others.json") << "not planted";
    }
  }
  const SyncResult result = sync();
  EXPECT_EQ(result.uploaded, 1);
  EXPECT_TRUE(result.left.isEmpty()) << result.left.join('\n').toStdString();
  ASSERT_EQ(result.quarantined.size(), plantedNames.size())
      << result.quarantined.join('\n').toStdString();
  const QString quarantine = m_spool + QStringLiteral("-quarantine");
  for (const Case& c : cases) {
    if (!plantedNames.contains(QLatin1String(c.name))) {
      continue;
    }
    SCOPED_TRACE(c.name);
    const QString line = result.quarantined.filter(QLatin1String(c.name)).value(0);
    EXPECT_TRUE(line.startsWith(m_spool + QLatin1Char('/') + QLatin1String(c.name) +
                                QStringLiteral(": ") + QLatin1String(c.reason)))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("moved to ") + quarantine + QLatin1Char('/') +
                              QLatin1String(c.name)))
        << line.toStdString();
    EXPECT_TRUE(QFileInfo(quarantine + QLatin1Char('/') + QLatin1String(c.name)).isSymLink() ||
                QFileInfo::exists(quarantine + QLatin1Char('/') + QLatin1String(c.name)));
  }
  EXPECT_EQ(modeOf(quarantine), 0700u);
  EXPECT_EQ(spoolEntries(), QStringList{QStringLiteral(".") + good.runId + ".json.New123"});
  const auto store = openStore();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->listRuns({})->size(), 1u);
  EXPECT_EQ(store->runCount(QStringLiteral("GOOD")), 1);
}

// A spool folder that is a link, or another user's, is not used at all:
// nothing is written there, read from it or moved out of it.
TEST_F(SpoolTest, AFolderNotTheUsersOwnIsNotUsed) {
  const QString elsewhere = m_state.filePath(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ASSERT_TRUE(put(elsewhere + QStringLiteral("/planted.json"), "{}"));
  struct Case {
    const char* name;
    const char* reason;
    std::function<bool()> make;
  };
  const Case cases[] = {
      {"a link", "it is a link", [&] { return QFile::link(elsewhere, m_spool); }},
      {"another user's", "it belongs to user 65534",
       [&] {
         return ::geteuid() == 0 && QDir().rename(elsewhere, m_spool) &&
                ::chown(QFile::encodeName(m_spool).constData(), 65534, 65534) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make()) {
      // Only root can give a folder to another user.
      EXPECT_STREQ(c.name, "another user's") << "not made";
      continue;
    }
    const QString expected = m_spool + QStringLiteral(" cannot be used: ") + c.reason;
    QString error;
    EXPECT_FALSE(spoolRecord(m_spool,
                             sample::record(QStringLiteral("X"), sample::newRunId(), kStart),
                             m_database.address(), &error));
    EXPECT_TRUE(error.endsWith(expected)) << error.toStdString();
    const SyncResult result = sync();
    EXPECT_EQ(result.left, QStringList{expected});
    EXPECT_EQ(QDir(m_spool).entryList(QDir::Files), QStringList{"planted.json"});
    QFile::remove(m_spool);
  }
}

// A disk that fills while a run is spooled: the reason is told, nothing
// claims the run spooled, and nothing half written is left for a sync. A
// file size limit cuts the write short half-way; a full tmpfs (as root,
// where mounting is allowed) refuses it.
TEST_F(SpoolTest, AFullDiskIsToldAndNothingIsClaimed) {
  const TestRecord record = sample::record(QStringLiteral("FULL"), sample::newRunId(), kStart);
  {
    const FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.isSet());
    QString error;
    EXPECT_FALSE(spoolRecord(m_spool, record, m_database.address(), &error));
    EXPECT_TRUE(error.endsWith(QStringLiteral(": File too large"))) << error.toStdString();
    EXPECT_TRUE(error.contains(spooledPath(record))) << error.toStdString();
  }
  EXPECT_EQ(spoolEntries(), QStringList());

  const QString small = m_state.filePath(QStringLiteral("small"));
  ASSERT_TRUE(QDir().mkpath(small));
  const SmallTmpfs disk(small, 64 * 1024);
  if (!disk.isMounted()) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here (root only)";
  }
  const QString spool = small + QStringLiteral("/spool");
  QString error;
  ASSERT_TRUE(spoolRecord(spool,
                          sample::record(QStringLiteral("FIRST"), sample::newRunId(), kStart),
                          m_database.address(), &error))
      << error.toStdString();
  QFile filler(small + QStringLiteral("/filler"));
  ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  while (filler.write(QByteArray(4096, 'x')) == 4096) {
  }
  EXPECT_FALSE(spoolRecord(spool, record, m_database.address(), &error));
  EXPECT_TRUE(error.endsWith(QStringLiteral(": No space left on device"))) << error.toStdString();
  EXPECT_EQ(QDir(spool).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Four syncs at once over twenty spooled runs, as four benches' commands
// would: each run is uploaded by exactly one, none says a file was there
// already or left, and the spool is empty.
TEST_F(SpoolTest, SyncsAtOnceEachUploadTheirOwnAndLoseNothing) {
  constexpr int kRuns = 20;
  constexpr int kSyncs = 4;
  for (int index = 0; index < kRuns; ++index) {
    spool(sample::record(QStringLiteral("S%1").arg(index), sample::newRunId(), kStart + index),
          m_database.address());
  }
  ASSERT_NE(openStore(), nullptr);
  std::vector<SyncResult> results(kSyncs);
  std::vector<std::thread> syncs;
  syncs.reserve(kSyncs);
  for (SyncResult& result : results) {
    syncs.emplace_back([&] { result = sync(); });
  }
  for (std::thread& thread : syncs) {
    thread.join();
  }
  int uploaded = 0;
  for (const SyncResult& result : results) {
    uploaded += result.uploaded;
    EXPECT_EQ(result.present, 0);
    EXPECT_TRUE(result.left.isEmpty()) << result.left.join('\n').toStdString();
    EXPECT_TRUE(result.quarantined.isEmpty()) << result.quarantined.join('\n').toStdString();
  }
  EXPECT_EQ(uploaded, kRuns);
  EXPECT_EQ(spoolEntries(), QStringList());
  EXPECT_EQ(openStore()->listRuns({})->size(), size_t{kRuns});
}

}  // namespace

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The results store, on SQLite, or on PostgreSQL under with-postgresql.sh:
// what goes in comes back whole, the listing's filters, approvals, a
// finished run kept as it is, older schemas, and stores the program must
// not use or may only read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "CoreApplication.h"
#include "RecordJson.h"
#include "ResultsStore.h"
#include "SampleRecord.h"
#include "TestDatabase.h"

namespace {

class ResultsStoreTest : public testing::Test {
 protected:
  const DatabaseAddress& address() const { return m_database.address(); }

  std::unique_ptr<ResultsStore> openStore() const {
    QString error;
    auto store = ResultsStore::open(address(), &error);
    EXPECT_NE(store, nullptr) << error.toStdString();
    return store;
  }

  // Takes the store back to version 7, before the work orders.
  void dropWorkOrders() {
    for (const QString table : {"steps", "sweeps", "sweep_points", "readings"}) {
      for (const QString change : {"updated", "deleted"}) {
        const QString trigger =
            QStringLiteral("DROP TRIGGER finished_%1_not_%2").arg(table, change);
        ASSERT_TRUE(
            m_database.exec(m_database.isPostgresql() ? trigger + " ON " + table : trigger));
      }
    }
    for (const char* statement :
         {"ALTER TABLE runs DROP COLUMN work_order", "UPDATE schema_version SET version = 7"}) {
      ASSERT_TRUE(m_database.exec(QLatin1String(statement)));
    }
  }

  // Takes the store back to version 6, before the readings and the
  // engineering mark.
  void dropReadings() {
    dropWorkOrders();
    for (const char* statement : {"DROP TABLE readings", "ALTER TABLE runs DROP COLUMN engineering",
                                  "UPDATE schema_version SET version = 6"}) {
      ASSERT_TRUE(m_database.exec(QLatin1String(statement)));
    }
  }

  // Takes the store back to version 5, before the uncertainties, marginal
  // marks, decision rules and reference accuracies.
  void dropJudgement() {
    dropReadings();
    for (const char* statement : {"ALTER TABLE measurements DROP COLUMN uncertainty",
                                  "ALTER TABLE measurements DROP COLUMN marginal",
                                  "ALTER TABLE runs DROP COLUMN decision_rule",
                                  "ALTER TABLE runs DROP COLUMN reference_accuracy_ppm",
                                  "UPDATE schema_version SET version = 5"}) {
      ASSERT_TRUE(m_database.exec(QLatin1String(statement)));
    }
  }

  // Takes the store back to version 4, before the certificates' issues.
  void dropCertificateIssues() {
    dropJudgement();
    ASSERT_TRUE(m_database.exec(QStringLiteral("DROP TABLE certificate_issues")));
    ASSERT_TRUE(m_database.exec(QStringLiteral("UPDATE schema_version SET version = 4")));
  }

  // Takes the store back to version 3, before the revocations.
  void dropRevocations() {
    dropCertificateIssues();
    ASSERT_TRUE(m_database.exec(QStringLiteral("DROP TABLE revocations")));
    ASSERT_TRUE(m_database.exec(QStringLiteral("UPDATE schema_version SET version = 3")));
  }

  // Takes the store back to before version 3, which added the triggers that
  // keep a finished run.
  void dropTriggers() {
    dropRevocations();
    const QStringList dropped =
        m_database.isPostgresql()
            ? QStringList{QStringLiteral("DROP FUNCTION keep_finished_run CASCADE"),
                          QStringLiteral("DROP FUNCTION keep_finished_measurements CASCADE")}
            : QStringList{QStringLiteral("DROP TRIGGER finished_run_not_updated"),
                          QStringLiteral("DROP TRIGGER finished_run_not_deleted"),
                          QStringLiteral("DROP TRIGGER finished_measurement_not_updated"),
                          QStringLiteral("DROP TRIGGER finished_measurement_not_deleted")};
    for (const QString& statement : dropped) {
      ASSERT_TRUE(m_database.exec(statement));
    }
  }

  TestDatabase m_database;
};

// Qt's warnings, kept for the tests that look at them. Installed before
// main, so before any store adds its own handler in front of it.
QStringList& qtWarnings() {
  static QStringList lines;
  return lines;
}

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) {
    qtWarnings() << message;
  }
  std::fprintf(stderr, "%s\n", qPrintable(message));
}

[[maybe_unused]] const QtMessageHandler kDefaultHandler = qInstallMessageHandler(keepWarning);

std::string json(const TestRecord& record) {
  return QJsonDocument(recordToJson(record)).toJson().toStdString();
}

// The record as a store older than the readings keeps it.
TestRecord withoutReadings(TestRecord record) {
  for (MeasurementRecord& m : record.measurements) {
    m.rawReadings.clear();
  }
  for (SweepRecord& sweep : record.sweeps) {
    for (SweepPoint& point : sweep.points) {
      point.rawReadings.clear();
    }
  }
  return record;
}

constexpr int64_t kDay = int64_t{24} * 3600 * 1000;
constexpr int64_t kStart = int64_t{1'800'000'000'000};

TEST_F(ResultsStoreTest, AWholeRecordComesBackAsItWent) {
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  TestRecord record = sample::record(QStringLiteral("D517-000001"), sample::newRunId(), kStart);
  record.workOrder = QStringLiteral("WO-2026-0042");
  ASSERT_TRUE(store->saveRun(record)) << store->lastError().toStdString();
  const auto loaded = store->loadRun(record.runId);
  ASSERT_TRUE(loaded) << store->lastError().toStdString();
  EXPECT_EQ(json(*loaded), json(record));
  EXPECT_EQ(loaded->planText, record.planText);
}

// A step's readings go in several statements of many rows on PostgreSQL:
// a sweep of 225 readings spans three, the last shorter.
TEST_F(ResultsStoreTest, ManyReadingsOfAStepComeBackWholeAndInOrder) {
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  TestRecord record = sample::record(QStringLiteral("D517-000005"), sample::newRunId(), kStart);
  for (SweepPoint& point : record.sweeps[0].points) {
    point.rawReadings = sample::readings(*point.hertz, 25);
  }
  record.sweeps[0].points[4].rawReadings[24].fault = QStringLiteral("over range");
  ASSERT_TRUE(store->saveRun(record)) << store->lastError().toStdString();
  const auto loaded = store->loadRun(record.runId);
  ASSERT_TRUE(loaded) << store->lastError().toStdString();
  EXPECT_EQ(json(*loaded), json(record));
}

TEST_F(ResultsStoreTest, ARunSavedStepByStepIsIncompleteUntilFinished) {
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  const TestRecord record =
      sample::record(QStringLiteral("D517-000002"), sample::newRunId(), kStart);
  ASSERT_TRUE(store->beginRun(record)) << store->lastError().toStdString();
  ASSERT_TRUE(store->saveStep(record, 0));
  ASSERT_TRUE(store->saveStep(record, 4));

  const auto partial = store->loadRun(record.runId);
  ASSERT_TRUE(partial);
  EXPECT_FALSE(partial->outcome);
  ASSERT_EQ(partial->steps.size(), 2u);
  EXPECT_EQ(partial->steps[1].index, 4);
  ASSERT_EQ(partial->measurements.size(), 1u);
  EXPECT_EQ(partial->measurements[0].name, QStringLiteral("f_500mV"));

  // The steps saved already are not saved twice.
  ASSERT_TRUE(store->finishRun(record)) << store->lastError().toStdString();
  const auto finished = store->loadRun(record.runId);
  ASSERT_TRUE(finished);
  EXPECT_EQ(json(*finished), json(record));
}

TEST_F(ResultsStoreTest, AFinishedRunIsNeverChanged) {
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  TestRecord record = sample::record(QStringLiteral("D517-000003"), sample::newRunId(), kStart);
  ASSERT_TRUE(store->saveRun(record));
  qtWarnings().clear();
  EXPECT_FALSE(store->saveRun(record));
  // The store says why; Qt's driver adds no line of its own.
  EXPECT_EQ(qtWarnings().join(QLatin1Char('\n')).toStdString(), "");
  record.outcome = Outcome::Error;
  record.reason = QStringLiteral("rewritten");
  EXPECT_FALSE(store->finishRun(record));
  EXPECT_EQ(store->loadRun(record.runId)->outcome, Outcome::Pass);

  // Nor by anyone else who may write to its tables.
  const QString id = QStringLiteral("'%1'").arg(record.runId);
  EXPECT_TRUE(
      m_database.refuses(QStringLiteral("UPDATE runs SET outcome = 'FAIL' WHERE id = ") + id));
  EXPECT_TRUE(
      m_database.refuses(QStringLiteral("UPDATE measurements SET value = 0 WHERE run_id = ") + id));
  EXPECT_TRUE(m_database.refuses(QStringLiteral("DELETE FROM measurements WHERE run_id = ") + id));
  // Leaves first, so that no foreign key refuses in a trigger's place.
  for (const QString table : {"readings", "sweep_points", "sweeps", "steps"}) {
    EXPECT_TRUE(m_database.refuses(
        QStringLiteral("UPDATE %1 SET step_index = step_index WHERE run_id = ").arg(table) + id))
        << table.toStdString();
    EXPECT_TRUE(
        m_database.refuses(QStringLiteral("DELETE FROM %1 WHERE run_id = ").arg(table) + id))
        << table.toStdString();
  }
  EXPECT_EQ(json(*store->loadRun(record.runId)),
            json(sample::record(QStringLiteral("D517-000003"), record.runId, kStart)));
}

TEST_F(ResultsStoreTest, AnOlderStoreIsReadAsItIsAndBroughtUpToDateByAWriter) {
  TestRecord record = sample::record(QStringLiteral("D517-000004"), sample::newRunId(), kStart);
  ASSERT_TRUE(openStore()->saveRun(record));
  // Version 2 had no triggers.
  dropTriggers();
  ASSERT_TRUE(m_database.exec(QStringLiteral("UPDATE schema_version SET version = 2")));
  const QString rewrite =
      QStringLiteral("UPDATE runs SET reason = 'x' WHERE id = '%1'").arg(record.runId);

  QString error;
  const auto reader = ResultsStore::open(address(), &error, nullptr, {StoreAccess::ReadOnly});
  ASSERT_NE(reader, nullptr) << error.toStdString();
  const auto read = reader->loadRun(record.runId);
  ASSERT_TRUE(read) << reader->lastError().toStdString();
  // Read with none of what later versions keep.
  TestRecord expected = withoutReadings(record);
  expected.plan.decisionRule.clear();
  expected.referenceAccuracyPpm = 0;
  for (MeasurementRecord& m : expected.measurements) {
    m.uncertainty.reset();
    m.marginal = false;
  }
  EXPECT_EQ(json(*read), json(expected));
  EXPECT_EQ(reader->listRuns({})->size(), 1u) << reader->lastError().toStdString();
  EXPECT_TRUE(m_database.exec(rewrite)) << "a reader changed the store";

  ASSERT_NE(openStore(), nullptr);
  EXPECT_TRUE(m_database.refuses(rewrite));
}

TEST_F(ResultsStoreTest, ARunIsFoundByAUniquePrefixOfItsId) {
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  const QString first = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
  const QString second = QStringLiteral("0a1b2c3d-0000-4000-8000-100000000002");
  ASSERT_TRUE(store->saveRun(sample::record(QStringLiteral("A"), first, kStart)));
  ASSERT_TRUE(store->saveRun(sample::record(QStringLiteral("B"), second, kStart)));

  EXPECT_EQ(store->loadRun(QStringLiteral("0A1B2C3D-0000-4000-8000-100000000002"))->serial,
            QStringLiteral("B"));
  EXPECT_EQ(store->loadRun(second.left(25))->serial, QStringLiteral("B"));
  EXPECT_FALSE(store->loadRun(QStringLiteral("0a1b2c3d")));
  EXPECT_TRUE(store->lastError().contains(QStringLiteral("more than one run")));
  EXPECT_FALSE(store->loadRun(QStringLiteral("ffff")));
  EXPECT_TRUE(store->lastError().contains(QStringLiteral("no run ffff")));
  // Text that could match anything is no id.
  EXPECT_FALSE(store->loadRun(QStringLiteral("0a1%")));
  EXPECT_FALSE(store->loadRun(QStringLiteral("0a1")));
}

TEST_F(ResultsStoreTest, TheListingTakesEachFilterNewestFirst) {
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  struct Run {
    const char* serial;
    int64_t day;
    double shift;
    const char* workOrder;
  };
  const Run runs[] = {
      {"S1", 0, 0, "WO-1"}, {"S2", 1, 500, "WO-2"}, {"S1", 2, 0, ""}, {"S3", 3, 0, "WO-1"}};
  for (const Run& run : runs) {
    TestRecord record = sample::record(QLatin1String(run.serial), sample::newRunId(),
                                       kStart + run.day * kDay, run.shift);
    record.workOrder = QLatin1String(run.workOrder);
    ASSERT_TRUE(store->saveRun(record));
  }
  const auto serials = [&](const RunFilter& filter) {
    const std::optional<std::vector<RunSummary>> listed = store->listRuns(filter);
    if (!listed) {
      return store->lastError().toStdString();
    }
    QStringList found;
    for (const RunSummary& run : *listed) {
      found << run.serial;
    }
    return found.join(QLatin1Char(' ')).toStdString();
  };
  EXPECT_EQ(serials({}), "S3 S1 S2 S1");
  EXPECT_EQ(serials({QStringLiteral("S1"), {}, {}, {}, {}}), "S1 S1");
  EXPECT_EQ(serials({{}, kStart + kDay, kStart + 3 * kDay, {}, {}}), "S1 S2");
  EXPECT_EQ(serials({{}, {}, {}, Outcome::Fail, {}}), "S2");
  EXPECT_EQ(serials({{}, {}, {}, Outcome::Pass, QStringLiteral("DULO-517 final test")}),
            "S3 S1 S1");
  EXPECT_EQ(serials({{}, {}, {}, {}, QStringLiteral("another plan")}), "");
  RunFilter workOrder;
  workOrder.workOrder = QStringLiteral("WO-1");
  EXPECT_EQ(serials(workOrder), "S3 S1");
  workOrder.serial = QStringLiteral("S1");
  EXPECT_EQ(serials(workOrder), "S1");
  // Compared whole, never as a pattern.
  workOrder = {};
  workOrder.workOrder = QStringLiteral("WO-%");
  EXPECT_EQ(serials(workOrder), "");
  EXPECT_EQ(store->runCount(QStringLiteral("S1")), 2);
  EXPECT_EQ(store->runCount(QStringLiteral("S4")), 0);

  std::vector<std::string> rows;
  ASSERT_TRUE(store->forEachMeasurement(
      {QStringLiteral("S2"), {}, {}, {}, {}}, [&](const MeasurementRow& row) {
        rows.push_back(row.measurement.name.toStdString() + " " +
                       measurementOutcomeName(row.measurement.outcome).toStdString());
        return true;
      }));
  const std::vector<std::string> expected = {
      "control_at_rest PASS",   "f_500mV FAIL",         "f_0mV FAIL",
      "transfer.gain PASS",     "transfer.offset FAIL", "transfer.max_residual PASS",
      "transfer.monotonic PASS"};
  EXPECT_EQ(rows, expected);

  // The export takes the work order too, on the sweep points' rows as well.
  RunFilter second;
  second.workOrder = QStringLiteral("WO-2");
  QStringList exported;
  ASSERT_TRUE(store->forEachMeasurement(
      second,
      [&](const MeasurementRow& row) {
        exported << row.run.serial + QLatin1Char(' ') + row.run.workOrder;
        return true;
      },
      ResultsStore::SweepRows::Points));
  EXPECT_EQ(exported.size(), sample::kMeasurementCount + sample::kSweepPoints);
  exported.removeDuplicates();
  EXPECT_EQ(exported, QStringList{QStringLiteral("S2 WO-2")});
}

// A lot's read: each run's measurements together and in the run's order;
// asked for one by name, that one and those that may have failed, which the
// verdicts read.
TEST_F(ResultsStoreTest, ARunsMeasurementsComeTogetherInOrderOrOneWithTheFailingOnes) {
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  const TestRecord passed = sample::record(QStringLiteral("S1"), sample::newRunId(), kStart, 0);
  const TestRecord failed =
      sample::record(QStringLiteral("S2"), sample::newRunId(), kStart + kDay, 500);
  ASSERT_TRUE(store->saveRun(passed));
  ASSERT_TRUE(store->saveRun(failed));
  const auto read = [&](const QString& named) {
    std::map<QString, std::vector<std::string>> runs;
    EXPECT_TRUE(
        store->forEachRunMeasurement({}, named, [&](const QString& runId, MeasurementRecord&& m) {
          runs[runId].push_back(m.name.toStdString() + " " +
                                measurementOutcomeName(m.outcome).toStdString());
        }));
    return runs;
  };
  const auto all = read({});
  for (const TestRecord& record : {passed, failed}) {
    std::vector<std::string> stored;
    for (const MeasurementRecord& m : record.measurements) {
      stored.push_back(m.name.toStdString() + " " +
                       measurementOutcomeName(m.outcome).toStdString());
    }
    EXPECT_EQ(all.at(record.runId), stored) << record.serial.toStdString();
  }
  const auto gain = read(QStringLiteral("transfer.gain"));
  EXPECT_EQ(gain.at(passed.runId), std::vector<std::string>{"transfer.gain PASS"});
  const std::vector<std::string> failing = {"f_500mV FAIL", "f_0mV FAIL", "transfer.gain PASS",
                                            "transfer.offset FAIL"};
  EXPECT_EQ(gain.at(failed.runId), failing);
}

// Only a serial's production runs of that plan that ended in FAIL count
// against its attempts: not a PASS, the bench's ERROR, an ABORTED, a run
// never finished, an engineering run (as asked, or of an unapproved plan),
// another plan's, another serial's.
TEST_F(ResultsStoreTest, AnAttemptIsAFailedProductionRunOfThatSerialAndPlan) {
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  const QString serial = QStringLiteral("D517-000020");
  const struct {
    const char* what;
    std::optional<Outcome> outcome;
    bool approved;
    bool engineering;
    const char* planName;
    const char* serial;
  } runs[] = {
      {"fail", Outcome::Fail, true, false, nullptr, nullptr},
      {"fail again", Outcome::Fail, true, false, nullptr, nullptr},
      {"pass", Outcome::Pass, true, false, nullptr, nullptr},
      {"error", Outcome::Error, true, false, nullptr, nullptr},
      {"aborted", Outcome::Aborted, true, false, nullptr, nullptr},
      {"incomplete", std::nullopt, true, false, nullptr, nullptr},
      {"engineering, as asked", Outcome::Fail, true, true, nullptr, nullptr},
      {"unapproved plan", Outcome::Fail, false, false, nullptr, nullptr},
      {"another plan", Outcome::Fail, true, false, "another plan", nullptr},
      {"another serial", Outcome::Fail, true, false, nullptr, "D517-000021"},
  };
  int64_t at = kStart;
  for (const auto& run : runs) {
    TestRecord record = sample::record(run.serial != nullptr ? QLatin1String(run.serial) : serial,
                                       sample::newRunId(), at += kDay);
    record.outcome = run.outcome;
    record.plan.approved = run.approved;
    record.engineering = run.engineering;
    if (run.planName != nullptr) {
      record.plan.name = QLatin1String(run.planName);
      record.plan.sha256 = QString(64, QLatin1Char('b'));
    }
    ASSERT_TRUE(run.outcome ? store->saveRun(record) : store->beginRun(record))
        << run.what << ": " << store->lastError().toStdString();
    // The engineering mark is kept with the run.
    EXPECT_EQ(store->loadRun(record.runId)->engineering, run.engineering) << run.what;
  }
  EXPECT_EQ(store->failedRuns(serial, sample::plan().name), 2);
  EXPECT_EQ(store->failedRuns(QStringLiteral("D517-000022"), sample::plan().name), 0);
  RunFilter asked;
  asked.serial = serial;
  asked.planName = sample::plan().name;
  const auto listed = store->listRuns(asked);
  ASSERT_TRUE(listed) << store->lastError().toStdString();
  int engineering = 0;
  for (const RunSummary& run : *listed) {
    engineering += isEngineeringRun(run) ? 1 : 0;
  }
  EXPECT_EQ(engineering, 2);
}

TEST_F(ResultsStoreTest, AnApprovalIsOfThatHashAndIsKeptOnce) {
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  PlanIdentity plan = sample::plan();
  EXPECT_FALSE(store->isApproved(plan));
  ASSERT_TRUE(
      store->approve(plan, sample::kPlanText, QStringLiteral("Q. Engineer"), QStringLiteral("qe")))
      << store->lastError().toStdString();
  EXPECT_TRUE(store->isApproved(plan));
  const auto approval = store->approvalOf(plan);
  ASSERT_TRUE(approval);
  EXPECT_EQ(approval->by, QStringLiteral("Q. Engineer"));
  EXPECT_EQ(approval->login, QStringLiteral("qe"));
  EXPECT_NEAR(static_cast<double>(approval->approvedMs),
              static_cast<double>(QDateTime::currentMSecsSinceEpoch()), 60'000);
  EXPECT_FALSE(store->approve(plan, sample::kPlanText, QStringLiteral("Someone Else"),
                              QStringLiteral("se")));
  EXPECT_TRUE(store->lastError().contains(QStringLiteral("approved already by Q. Engineer")));

  PlanIdentity edited = plan;
  edited.sha256[0] = QLatin1Char('0');
  EXPECT_FALSE(store->isApproved(edited));
  PlanIdentity renamed = plan;
  renamed.version = QStringLiteral("2");
  EXPECT_FALSE(store->isApproved(renamed));
}

// A store of version 3 takes the revocations and keeps its approvals; a
// revoked approval ends the plan's approval, for runs stored live and for
// spooled runs begun after it.
TEST_F(ResultsStoreTest, AnOlderStoreKeepsItsApprovalsAndTakesRevocations) {
  const PlanIdentity plan = sample::plan();
  const QString by = QStringLiteral("Q. Engineer");
  ASSERT_TRUE(openStore()->approve(plan, sample::kPlanText, by, QStringLiteral("qe")));
  dropRevocations();
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(store->isApproved(plan));

  PlanIdentity loosened = plan;
  loosened.sha256[0] = loosened.sha256[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
  EXPECT_FALSE(store->approve(loosened, sample::kPlanText + QStringLiteral("# loosened\n"), by,
                              QStringLiteral("qe")));
  EXPECT_TRUE(store->lastError().contains(QStringLiteral("raise the version")))
      << store->lastError().toStdString();

  ASSERT_TRUE(store->revoke(plan.name, plan.version, by, QStringLiteral("qe"),
                            QStringLiteral("limits too loose")))
      << store->lastError().toStdString();
  EXPECT_FALSE(store->isApproved(plan));
  const auto approval = store->approvalOf(plan);
  ASSERT_TRUE(approval && approval->revoked);
  EXPECT_EQ(approval->by, by);
  EXPECT_EQ(approval->revoked->reason, QStringLiteral("limits too loose"));
  EXPECT_GE(approval->revoked->revokedMs, approval->approvedMs);
  EXPECT_FALSE(
      store->revoke(plan.name, plan.version, by, QStringLiteral("qe"), QStringLiteral("x")));
  EXPECT_TRUE(store->lastError().contains(QStringLiteral("revoked already")));
  const auto listed = store->listApprovals();
  ASSERT_TRUE(listed && listed->size() == 1);
  EXPECT_EQ(listed->front().sha256, plan.sha256);
  EXPECT_TRUE(listed->front().approval.revoked);
}

// Each run's certificates are numbered from 1; a number is recorded once,
// so that of two programs issuing at once only one claims it. A store of
// version 4 takes the table, its runs' numbering starting at 1.
TEST_F(ResultsStoreTest, CertificateIssuesAreNumberedPerRun) {
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  const TestRecord first =
      sample::record(QStringLiteral("D517-000020"), sample::newRunId(), kStart);
  const TestRecord second =
      sample::record(QStringLiteral("D517-000021"), sample::newRunId(), kStart + kDay);
  ASSERT_TRUE(store->saveRun(first) && store->saveRun(second));
  const auto issue = [&](const TestRecord& record, int number) {
    return store->recordIssue({record.runId, number, QStringLiteral("DULO517-X"), kStart + kDay,
                               QStringLiteral("Q. Engineer"), QStringLiteral("qe")});
  };
  EXPECT_EQ(store->nextIssueNumber(first.runId), 1);
  ASSERT_TRUE(issue(first, 1)) << store->lastError().toStdString();
  EXPECT_EQ(store->nextIssueNumber(first.runId), 2);
  EXPECT_EQ(store->nextIssueNumber(second.runId), 1);
  ASSERT_TRUE(issue(first, 2)) << store->lastError().toStdString();
  EXPECT_FALSE(issue(first, 2));
  EXPECT_TRUE(store->lastError().contains(QStringLiteral("recorded meanwhile by another program")))
      << store->lastError().toStdString();
  EXPECT_EQ(store->nextIssueNumber(first.runId), 3);
  ASSERT_TRUE(issue(second, 1)) << store->lastError().toStdString();
  EXPECT_EQ(store->nextIssueNumber(second.runId), 2);

  store.reset();
  dropCertificateIssues();
  store = openStore();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->nextIssueNumber(first.runId), 1);
}

TEST_F(ResultsStoreTest, TheSchemaIsCheckedEachTimeTheStoreIsOpened) {
  openStore();
  EXPECT_NE(openStore(), nullptr);
  constexpr int kNewer = ResultsStore::kSchemaVersion + 1;
  ASSERT_TRUE(
      m_database.exec(QStringLiteral("UPDATE schema_version SET version = %1").arg(kNewer)));
  QString error;
  EXPECT_EQ(ResultsStore::open(address(), &error), nullptr);
  EXPECT_TRUE(error.contains(QStringLiteral("schema version is %1, newer than this program's %2")
                                 .arg(kNewer)
                                 .arg(ResultsStore::kSchemaVersion)))
      << error.toStdString();
  EXPECT_TRUE(error.startsWith(address().display()));
}

// A store as a program of the first schema left it, without measurements'
// gates and reasons, nor triggers, nor readings: opened, it takes them, and
// its runs come back whole.
TEST_F(ResultsStoreTest, AStoreOfTheFirstSchemaIsBroughtUpToDateWithItsRuns) {
  TestRecord old = sample::record(QStringLiteral("D517-000010"), sample::newRunId(), kStart);
  // Nor decision rules.
  old.plan.decisionRule.clear();
  {
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->saveRun(old)) << store->lastError().toStdString();
  }
  dropTriggers();
  for (const char* statement :
       {"ALTER TABLE measurements DROP COLUMN gate_ms",
        "ALTER TABLE measurements DROP COLUMN reason", "UPDATE schema_version SET version = 1"}) {
    ASSERT_TRUE(m_database.exec(QLatin1String(statement)));
  }
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  const auto loaded = store->loadRun(old.runId);
  ASSERT_TRUE(loaded) << store->lastError().toStdString();
  EXPECT_EQ(json(*loaded), json(withoutReadings(old)));

  TestRecord fresh = sample::record(QStringLiteral("D517-000011"), sample::newRunId(), kStart);
  fresh.measurements[1].gateMilliseconds = 200;
  fresh.measurements[2].reason = QStringLiteral("no signal");
  fresh.measurements[3].outcome = std::nullopt;
  ASSERT_TRUE(store->saveRun(fresh)) << store->lastError().toStdString();
  const auto stored = store->loadRun(fresh.runId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(json(*stored), json(fresh));
  EXPECT_EQ(stored->measurements[1].gateMilliseconds, 200);
  EXPECT_FALSE(stored->measurements[3].outcome);
  QString error;
  const auto fromJson = recordFromJson(recordToJson(fresh), &error);
  ASSERT_TRUE(fromJson) << error.toStdString();
  EXPECT_EQ(json(*fromJson), json(fresh));
}

// A run's decision rule and reference accuracy, and each measurement's
// uncertainty and marginal mark, come back as they went; a store of version
// 5 is read as it is, its runs with none of them, until a writer brings it
// up to date.
TEST_F(ResultsStoreTest, UncertaintiesAndMarginalMarksComeBackAndOlderRunsHaveNone) {
  TestRecord old = sample::record(QStringLiteral("D517-000020"), sample::newRunId(), kStart);
  old.plan.decisionRule.clear();
  ASSERT_TRUE(openStore()->saveRun(old));
  dropJudgement();
  QString error;
  const auto reader = ResultsStore::open(address(), &error, nullptr, {StoreAccess::ReadOnly});
  ASSERT_NE(reader, nullptr) << error.toStdString();
  const auto read = reader->loadRun(old.runId);
  ASSERT_TRUE(read) << reader->lastError().toStdString();
  EXPECT_EQ(json(*read), json(withoutReadings(old)));

  TestRecord judged = sample::record(QStringLiteral("D517-000021"), sample::newRunId(), kStart);
  judged.plan.decisionRule = QStringLiteral("guarded");
  judged.referenceAccuracyPpm = 2.5;
  judged.measurements[2].uncertainty = 0.625;
  judged.measurements[2].marginal = true;
  judged.measurements[4].uncertainty = 0.0004;
  auto store = openStore();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->saveRun(judged)) << store->lastError().toStdString();
  // The old run's readings went with the older version.
  for (const TestRecord& record : {withoutReadings(old), judged}) {
    const auto loaded = store->loadRun(record.runId);
    ASSERT_TRUE(loaded) << store->lastError().toStdString();
    EXPECT_EQ(json(*loaded), json(record));
  }
  EXPECT_EQ(store->loadRun(judged.runId)->referenceAccuracyPpm, 2.5);
  std::vector<MeasurementRow> rows;
  ASSERT_TRUE(store->forEachMeasurement({}, [&](const MeasurementRow& row) {
    rows.push_back(row);
    return true;
  }));
  ASSERT_EQ(rows.size(), 2u * sample::kMeasurementCount);
  const auto marginal = std::count_if(rows.begin(), rows.end(), [](const MeasurementRow& row) {
    return row.measurement.marginal && row.measurement.uncertainty == 0.625 &&
           row.run.plan.decisionRule == QLatin1String("guarded");
  });
  EXPECT_EQ(marginal, 1);
}

// A store of version 7 is read as it is, its runs without a work order and
// none taken by a work order's filter, until a writer brings it up to date:
// its old runs then have none, and a new run keeps its own.
TEST_F(ResultsStoreTest, AStoreOlderThanWorkOrdersIsReadAndBroughtUpToDate) {
  TestRecord old = sample::record(QStringLiteral("D517-000030"), sample::newRunId(), kStart);
  old.workOrder = QStringLiteral("WO-7");
  ASSERT_TRUE(openStore()->saveRun(old));
  dropWorkOrders();
  old.workOrder.clear();
  RunFilter byWorkOrder;
  byWorkOrder.workOrder = QStringLiteral("WO-7");
  const auto listed = [](ResultsStore& store, const RunFilter& filter) {
    const auto runs = store.listRuns(filter);
    EXPECT_TRUE(runs) << store.lastError().toStdString();
    return runs ? runs->size() : size_t{99};
  };
  {
    QString error;
    const auto reader = ResultsStore::open(address(), &error, nullptr, {StoreAccess::ReadOnly});
    ASSERT_NE(reader, nullptr) << error.toStdString();
    const auto read = reader->loadRun(old.runId);
    ASSERT_TRUE(read) << reader->lastError().toStdString();
    EXPECT_EQ(json(*read), json(old));
    EXPECT_EQ(listed(*reader, {}), 1u);
    EXPECT_EQ(listed(*reader, byWorkOrder), 0u);
    int rows = 0;
    EXPECT_TRUE(reader->forEachMeasurement(byWorkOrder, [&](const MeasurementRow&) {
      ++rows;
      return true;
    })) << reader->lastError().toStdString();
    EXPECT_EQ(rows, 0);
  }

  auto store = openStore();
  ASSERT_NE(store, nullptr);
  TestRecord fresh = sample::record(QStringLiteral("D517-000031"), sample::newRunId(), kStart);
  fresh.workOrder = QStringLiteral("WO-7");
  ASSERT_TRUE(store->saveRun(fresh)) << store->lastError().toStdString();
  for (const TestRecord& record : {old, fresh}) {
    const auto loaded = store->loadRun(record.runId);
    ASSERT_TRUE(loaded) << store->lastError().toStdString();
    EXPECT_EQ(json(*loaded), json(record));
  }
  EXPECT_EQ(listed(*store, byWorkOrder), 1u);
  EXPECT_EQ(listed(*store, {}), 2u);
}

TEST_F(ResultsStoreTest, ADatabaseOfAnotherProgramIsNotUsed) {
  ASSERT_TRUE(m_database.exec(QStringLiteral("CREATE TABLE customers (name TEXT)")));
  QString error;
  EXPECT_EQ(ResultsStore::open(address(), &error), nullptr);
  EXPECT_TRUE(error.contains(QStringLiteral("other tables"))) << error.toStdString();
}

TEST_F(ResultsStoreTest, AFileThatIsNoDatabaseIsNotTouched) {
  if (m_database.isPostgresql()) {
    GTEST_SKIP() << "a file of SQLite's only";
  }
  QFile file(address().sqlitePath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QByteArray text(4096, 'x');
  file.write(text);
  file.close();
  QString error;
  EXPECT_EQ(ResultsStore::open(address(), &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), text);
}

// Root reads as the user nobody while it lives, when asked, so that a
// file's mode holds for it as for anyone else.
class AsNobody {
 public:
  explicit AsNobody(bool asked) : m_root(asked && ::geteuid() == 0) {
    if (m_root) {
      // Real and effective, since SQLite asks access(), which takes the
      // real one; the saved one lets root come back. Root's groups stay.
      EXPECT_EQ(::setresuid(kNobody, kNobody, 0), 0);
    }
  }
  ~AsNobody() {
    if (m_root) {
      EXPECT_EQ(::setresuid(0, 0, 0), 0);
    }
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

  static constexpr uid_t kNobody = 65534;

 private:
  bool m_root;
};

bool exists(const QString& path) {
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// An archive's copy: a store with one run, in a folder nobody may write.
// Another process writes it, as a bench would have: SQLite shares what it
// knows of a file between the connections of one process.
QString readOnlyCopy(const QString& folder) {
  QString path = folder + QStringLiteral("/archive/results.sqlite");
  EXPECT_EQ(QProcess::execute(QStringLiteral(STORE_WRITER),
                              {QStringLiteral("sqlite:") + path, QStringLiteral("1"),
                               QStringLiteral("A"), QStringLiteral("whole")}),
            0);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  QFile::setPermissions(QFileInfo(path).absolutePath(), QFile::ReadOwner | QFile::ExeOwner |
                                                            QFile::ReadGroup | QFile::ExeGroup |
                                                            QFile::ReadOther | QFile::ExeOther);
  return path;
}

TEST(SqliteStorePathTest, AStoreIsARegularFileReachedThroughNoOneElsesLink) {
  QTemporaryDir temporary;
  const QString folder = temporary.path();
  // Open to the user nobody, and root's group, for the archive's copy.
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadGroup |
                                                QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther));
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::function<QString()> path;
    StoreAccess access;
    // Empty when the store opens.
    const char* refusal;
    // What must not be there afterwards.
    QString untouched;
    // Opened as the user nobody when root, who may write anything.
    bool asNobody = false;
  };
  const Case cases[] = {
      {"a new file",
       [&] { return folder + QStringLiteral("/new/results.sqlite"); },
       StoreAccess::ReadWrite,
       "",
       {}},
      {"a read-only copy, read",
       [&] { return readOnlyCopy(folder); },
       StoreAccess::ReadOnly,
       "",
       {},
       true},
      {"a device", [] { return QStringLiteral("/dev/zero"); }, StoreAccess::ReadWrite,
       "It is a device", QStringLiteral("/dev/zero-journal")},
      {"a named pipe",
       [&] {
         QString path = folder + QStringLiteral("/fifo.sqlite");
         EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         return path;
       },
       StoreAccess::ReadOnly,
       "It is a named pipe",
       {}},
      {"a folder",
       [&] {
         QDir(folder).mkdir(QStringLiteral("folder.sqlite"));
         return folder + QStringLiteral("/folder.sqlite");
       },
       StoreAccess::ReadWrite,
       "It is a folder",
       {}},
      {"a link to nothing",
       [&] {
         QString path = folder + QStringLiteral("/dangling.sqlite");
         QFile::link(folder + QStringLiteral("/planted.sqlite"), path);
         return path;
       },
       StoreAccess::ReadWrite, "where there is nothing",
       folder + QStringLiteral("/planted.sqlite")},
      {"another user's link",
       [&] {
         QString path = folder + QStringLiteral("/theirs.sqlite");
         QFile::link(folder + QStringLiteral("/new/results.sqlite"), path);
         EXPECT_EQ(::lchown(QFile::encodeName(path).constData(), AsNobody::kNobody, 0), 0);
         return path;
       },
       StoreAccess::ReadWrite,
       "link of another user",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (QLatin1String(c.name) == QLatin1String("another user's link") && !root) {
      continue;  // only root may give a link to another user
    }
    DatabaseAddress address;
    address.sqlitePath = c.path();
    const AsNobody reader(c.asNobody);
    QString error;
    const auto store = ResultsStore::open(address, &error, nullptr, {c.access});
    if (*c.refusal == '\0') {
      ASSERT_NE(store, nullptr) << error.toStdString();
      const auto runs = store->listRuns({});
      EXPECT_TRUE(runs) << store->lastError().toStdString();
    } else {
      EXPECT_EQ(store, nullptr);
      EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << error.toStdString();
      EXPECT_TRUE(error.startsWith(address.display())) << error.toStdString();
    }
    if (!c.untouched.isEmpty()) {
      EXPECT_FALSE(exists(c.untouched));
    }
  }
}

TEST(SqliteStorePathTest, ANewStoreIsNeverWritableByOthers) {
  QTemporaryDir temporary;
  const mode_t mask = ::umask(0);
  DatabaseAddress address;
  address.sqlitePath = temporary.filePath(QStringLiteral("made/results.sqlite"));
  QString error;
  const auto store = ResultsStore::open(address, &error);
  ::umask(mask);
  ASSERT_NE(store, nullptr) << error.toStdString();
  for (const QString& path :
       {temporary.filePath(QStringLiteral("made")), address.sqlitePath,
        address.sqlitePath + QStringLiteral("-wal"), address.sqlitePath + QStringLiteral("-shm")}) {
    SCOPED_TRACE(path.toStdString());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IWOTH, 0u);
    // A group's shared folder, with umask 002, lets the group's logins write.
    EXPECT_NE(status.st_mode & S_IWGRP, 0u);
  }
}

TEST(DatabaseAddressTest, AnAddressIsChosenByOptionThenEnvironmentThenDefault) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  qunsetenv("DULO517_DATABASE");
  QString error;
  EXPECT_EQ(DatabaseAddress::resolve({}, false, &error)->sqlitePath,
            home.filePath(QStringLiteral("dulo517/results.sqlite")));
  EXPECT_EQ(DatabaseAddress::resolve({}, true, &error)->sqlitePath,
            home.filePath(QStringLiteral("dulo517/results-simulated.sqlite")));
  qputenv("DULO517_DATABASE", "sqlite:/srv/bench/results.sqlite");
  EXPECT_EQ(DatabaseAddress::resolve({}, true, &error)->display(),
            QStringLiteral("sqlite:/srv/bench/results.sqlite"));
  EXPECT_EQ(
      DatabaseAddress::resolve(QStringLiteral("sqlite:/tmp/a.sqlite"), true, &error)->sqlitePath,
      QStringLiteral("/tmp/a.sqlite"));
  qputenv("DULO517_DATABASE", "results.sqlite");
  EXPECT_FALSE(DatabaseAddress::resolve({}, false, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("DULO517_DATABASE: 'results.sqlite' is not")));
  qunsetenv("DULO517_DATABASE");
  for (const char* text : {"", "sqlite:", "/tmp/results.sqlite", "postgres:x"}) {
    EXPECT_FALSE(DatabaseAddress::parse(QLatin1String(text), &error)) << text;
  }
}

TEST(DatabaseAddressTest, APostgresqlAddressIsTakenApartAndShownAsGiven) {
  struct Case {
    const char* text;
    const char* host;
    int port;
    const char* user;
    const char* database;
  };
  const Case cases[] = {
      {"postgresql://bench@db.example.org:5433/results", "db.example.org", 5433, "bench",
       "results"},
      {"postgresql://db.example.org/results", "db.example.org", 0, "", "results"},
      {"postgresql://bench@/results?host=/run/postgresql", "/run/postgresql", 0, "bench",
       "results"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString error;
    const auto address = DatabaseAddress::parse(QLatin1String(c.text), &error);
    ASSERT_TRUE(address) << error.toStdString();
    EXPECT_EQ(address->kind, DatabaseKind::Postgresql);
    EXPECT_EQ(address->host, QLatin1String(c.host));
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->user, QLatin1String(c.user));
    EXPECT_EQ(address->databaseName, QLatin1String(c.database));
    EXPECT_EQ(address->display(), QLatin1String(c.text));
  }
}

TEST(DatabaseAddressTest, APasswordIsRefusedAndNeverShown) {
  QString error;
  EXPECT_FALSE(DatabaseAddress::parse(
      QStringLiteral("postgresql://bench:s3cret@db.example.org/results"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("~/.pgpass"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("db.example.org"))) << error.toStdString();
  EXPECT_FALSE(error.contains(QStringLiteral("s3cret"))) << error.toStdString();
  for (const char* text :
       {"postgresql://db.example.org/", "postgresql://db.example.org",
        "postgresql://db.example.org/a/b", "postgresql://db.example.org/results?sslmode=disable",
        "postgresql://bench:s3cret@db.example.org:port/results"}) {
    EXPECT_FALSE(DatabaseAddress::parse(QLatin1String(text), &error)) << text;
    EXPECT_FALSE(error.contains(QStringLiteral("s3cret"))) << error.toStdString();
  }
}

// Each way a password can be written into an address: refused, the part
// named, the secret in no message, from the option or from the environment.
TEST(DatabaseAddressTest, EverySpellingOfAPasswordIsRefusedUnquoted) {
  const struct {
    const char* text;
    bool namedAPassword;
  } cases[] = {
      {"postgresql://bench@/d517?host=/x&password=S3CRET", true},
      {"postgresql://bench@/d517?host=/x&sslpassword=S3CRET", true},
      {"postgresql://bench@db/d517?PASSWORD = S3CRET", true},
      {"postgres://bench:S3CRET@db/d517", true},
      {"postgresql://bench:S3C/RET@db/d517", true},
      {"postgresql://bench:1234/S3CRET@db/d517", true},
      {"postgresql:/bench:S3CRET@db/d517", true},
      {"postgresql:bench:S3CRET@db/d517", true},
      {"bench:S3CRET@db/d517", true},
      {"host=db user=bench password=S3CRET dbname=d517", true},
      // Not known to be a password, but a value that may be secret.
      {"postgresql://bench@db/d517?sslkey=S3CRET", false},
      {"db/d517?sslkey=S3CRET", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QString error;
    EXPECT_FALSE(DatabaseAddress::parse(QString::fromUtf8(c.text), &error));
    EXPECT_EQ(error.contains(QStringLiteral("holds a password; put it in ~/.pgpass")),
              c.namedAPassword)
        << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("S3C"))) << error.toStdString();
    qputenv("DULO517_DATABASE", c.text);
    EXPECT_FALSE(DatabaseAddress::resolve({}, false, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("DULO517_DATABASE: "))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("S3C"))) << error.toStdString();
    qunsetenv("DULO517_DATABASE");
  }
}

}  // namespace

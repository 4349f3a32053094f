// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The test records, kept in an SQL database through Qt SQL: SQLite by
// default. Every write is one transaction, so that a kill or a power cut
// leaves each run whole, or without an outcome (incomplete) and with the
// steps that were saved; a run never has an outcome without its
// measurements. Records are only ever added. One store a thread: each has a
// connection of its own.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "DatabaseAddress.h"
#include "RunFilter.h"
#include "StoreAccess.h"
#include "TestRecord.h"

class QSqlQuery;
class ServerWatch;

struct PlanRevocation {
  // As typed, and the account that ran the revocation.
  QString by;
  QString login;
  int64_t revokedMs = 0;
  QString reason;
};

struct PlanApproval {
  // As typed, and the account that ran the approval.
  QString by;
  QString login;
  int64_t approvedMs = 0;
  // An approval is never changed; a revocation is kept beside it.
  std::optional<PlanRevocation> revoked;
};

// One approval as `plan approvals` lists it.
struct ApprovedPlan {
  QString name;
  QString version;
  QString sha256;
  PlanApproval approval;
};

// One issue of a run's certificate, as the store keeps it.
struct CertificateIssue {
  QString runId;
  // From 1, for each run.
  int number = 0;
  QString reportNumber;
  int64_t issuedMs = 0;
  // As typed (empty when nobody was named), and the account that ran the
  // program.
  QString by;
  QString login;
};

// How a store is opened.
struct StoreOpening {
  StoreAccess access = StoreAccess::ReadWrite;
  // The caller's stop flag (Ctrl+C, the station's Stop or its window
  // closing), which outlives the store: a call waiting on a PostgreSQL server
  // gives up soon after it is set, and the server is then lost.
  const std::atomic<bool>* stop = nullptr;
};

// What a PostgreSQL role may be refused; lackingRight() checks it before a
// command begins, rather than leave a run half stored.
enum class StoreRight { RecordRuns, ApprovePlans, RevokePlans, IssueCertificates };

class ResultsStore {
 public:
  // The schema's version that this program writes. A store of a newer
  // version is refused; an older one is brought up to this (version 2 keeps
  // each measurement's gate and reason, version 3 keeps a finished run from
  // being changed, version 4 keeps revocations of approvals, version 5 the
  // issues of certificates, version 6 each measurement's uncertainty and
  // marginal mark and each run's decision rule and reference accuracy,
  // version 7 each reading and marks a run asked for as an engineering run,
  // version 8 each run's work order).
  static constexpr int kSchemaVersion = 8;

  // Opens the store, creating its folder, file and schema on first use.
  // nullptr, with *error one line naming the store, when it cannot: no
  // driver, a file that cannot be opened, a server that cannot be reached
  // or did not answer (*unreachable set, when given), a newer schema.
  //
  // On PostgreSQL, the run's own statements (writes, and look-ups of one
  // run, serial or plan) that the server does not answer within
  // kServerAnswerDeadline fail, and the server is then lost; listings and
  // exports may take as long as they take, until the stop flag is set.
  static std::unique_ptr<ResultsStore> open(const DatabaseAddress& address, QString* error,
                                            bool* unreachable = nullptr, StoreOpening opening = {});
  ~ResultsStore();
  ResultsStore(const ResultsStore&) = delete;
  ResultsStore& operator=(const ResultsStore&) = delete;

  // The run without an outcome (incomplete until finishRun), and the plan's
  // text once for its hash.
  bool beginRun(const TestRecord& record);
  // One step of a begun run: the step, its measurements and its sweep.
  bool saveStep(const TestRecord& record, int stepIndex);
  // Any step not saved yet (by this store, or in the store: a part there
  // already is left as it is), then the outcome, reason and end: one
  // transaction.
  bool finishRun(const TestRecord& record);
  // A whole record at once.
  bool saveRun(const TestRecord& record);

  // The runs of that serial in the store, finished or not.
  int runCount(const QString& serial);
  // The serial's production runs (isEngineeringRun) of a plan of that name
  // that ended in FAIL; none when the store cannot be read (lastError()
  // says).
  std::optional<int> failedRuns(const QString& serial, const QString& planName);
  // Whether the store has the run with that whole id, and finished; none
  // when it cannot be read (lastError() says).
  enum class RunState { Absent, Incomplete, Finished };
  std::optional<RunState> runState(const QString& runId);
  // Whether the plan's name, version and hash have been approved, and the
  // approval not revoked.
  bool isApproved(const PlanIdentity& plan);
  // Who approved the plan's hash, and when, and any revocation; none when
  // nobody has (or the store cannot be read: lastError() says).
  std::optional<PlanApproval> approvalOf(const PlanIdentity& plan);
  // Records the plan as approved by `by` (as typed; `login` is the account
  // that ran the program), with the time; the plan's text is kept with it.
  // False when it cannot, when that hash is approved already (who and when
  // are in lastError()), or when another text of that name and version is:
  // a name and version are bound to one text, revoked or not.
  bool approve(const PlanIdentity& plan, const QString& planText, const QString& by,
               const QString& login);
  // Records the approval of the plan of that name and version as revoked by
  // `by`, with the time and the reason: its runs from then on are
  // engineering runs. False when it cannot, or when that plan is not
  // approved or is revoked already (lastError() says).
  bool revoke(const QString& name, const QString& version, const QString& by, const QString& login,
              const QString& reason);
  // Every approval, by plan name and version; none when the store cannot be
  // read.
  std::optional<std::vector<ApprovedPlan>> listApprovals();

  // The number the run's next certificate takes: one more than its last
  // issue's, 1 for its first. None when the store cannot be read.
  std::optional<int> nextIssueNumber(const QString& runId);
  // Records the issue. False when it cannot, or when another program
  // recorded that number for the run meanwhile (lastError() says).
  bool recordIssue(const CertificateIssue& issue);
  // The run's issues, the first first; none when the store cannot be read.
  std::optional<std::vector<CertificateIssue>> certificateIssues(const QString& runId);

  // The run with that id, or with the one id that starts so (at least 4
  // characters). None when there is none, or several: lastError() says.
  std::optional<TestRecord> loadRun(const QString& runId);
  // The runs the filter takes, newest first.
  std::optional<std::vector<RunSummary>> listRuns(const RunFilter& filter);
  // Each measurement of the runs the filter takes, newest run first, in the
  // runs' order of measurements, and with SweepRows::Points each sweep's
  // points after its step's measurements; stops when `row` returns false.
  // False when the query failed.
  enum class SweepRows { None, Points };
  bool forEachMeasurement(const RunFilter& filter,
                          const std::function<bool(const MeasurementRow&)>& row,
                          SweepRows sweepRows = SweepRows::None);
  // Each measurement of the runs the filter takes with its run's id, without
  // the run's own columns: a run's measurements together and in their
  // order, each with what a lot's figures read (name, value, unit, limits,
  // expected values, outcome) and nothing else. With `named`, only those of that name and those
  // that may have failed (any outcome but PASS or RECORDED). False when the query failed.
  bool forEachRunMeasurement(
      const RunFilter& filter, const QString& named,
      const std::function<void(const QString& runId, MeasurementRecord&& measurement)>& each);

  // Empty when the store's role may do that; else one line naming the GRANT
  // it lacks. Always empty on SQLite, where the file's mode rules.
  QString lackingRight(StoreRight right);

  // Whether the PostgreSQL server has been lost: it went away, did not
  // answer in time, or the stop flag ended the wait. The store is of no
  // more use: a run's record goes to the spool.
  bool serverLost() const;

  QString lastError() const { return m_lastError; }
  const DatabaseAddress& address() const { return m_address; }

 private:
  ResultsStore(DatabaseAddress address, QString connectionName, StoreOpening opening);
  // False, with m_lastError, when it cannot; *connected whether it got as
  // far as a connection.
  bool setUp(bool* connected);
  bool write(const std::function<bool()>& statements);
  bool fail(const QString& what, const QString& why);
  // One statement, with bound values; its answer is due within the
  // deadline of the calls being watched.
  bool exec(QSqlQuery& query, const QString& sql, const QVariantList& values);

  bool insertPlanText(const TestRecord& record);
  // The approvals of that name and version, revoked or not.
  std::optional<std::vector<ApprovedPlan>> approvalsOf(const QString& name, const QString& version);
  // The approvals with their plans; `rest` follows the join (a condition,
  // the order).
  std::optional<std::vector<ApprovedPlan>> approvalsWhere(const QString& rest,
                                                          const QVariantList& values);
  bool insertRun(const TestRecord& record);
  bool insertStep(const TestRecord& record, const StepRecord& step);
  bool insertStepParts(const TestRecord& record, int stepIndex);
  bool insertMeasurement(const QString& runId, int position, const MeasurementRecord& m);
  bool insertSweep(const QString& runId, const SweepRecord& sweep);
  bool insertReadings(const TestRecord& record, int stepIndex);
  bool setOutcome(const TestRecord& record);
  bool readParts(TestRecord& record);
  bool readReadings(TestRecord& record);

  // The columns of the runs and measurements that the reads take, by what
  // the store's version holds: an older store opened for reading only is
  // read as it is.
  QString summaryColumns() const;
  QString measurementColumns() const;
  QString workOrderColumn() const;

  DatabaseAddress m_address;
  QString m_connectionName;
  StoreOpening m_opening;
  // PostgreSQL's only.
  std::unique_ptr<ServerWatch> m_watch;
  QString m_lastError;
  // The schema version of the store: older than kSchemaVersion only when it
  // was opened to read, and read as it is.
  int m_schemaVersion = kSchemaVersion;
  // The steps of the run last saved step by step that are in the store.
  QString m_savedRun;
  std::set<int> m_savedSteps;
};

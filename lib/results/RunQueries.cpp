// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The store read back: counts, one whole run, the listing and the export.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "ResultsStore.h"
#include "ServerWatch.h"
#include "SqlValues.h"
#include "StoreConnection.h"
#include "StoreSchema.h"

namespace {

// The columns of a RunSummary, in the order summaryAt() reads them; the
// decision rule, the engineering mark and the work order follow
// (summaryColumns()).
const QString kSummaryColumns = QStringLiteral(
    "r.id, r.serial, p.name, p.version, p.part_number, p.sha256, r.plan_approved, r.station, "
    "r.operator, r.simulated, r.started_ms, r.ended_ms, r.outcome, r.reason");
// The 14 columns of kSummaryColumns (0 to 13) plus the three that summaryColumns() adds (14 to
// 16). Queries that select more after the summary read it from this offset on, so a column added
// to the summary must raise this count and extend summaryAt() together.
constexpr int kSummaryColumnCount = 17;
// The aliases r and p are what the column lists and whereClause() refer to. As an inner join it
// yields a run only together with its plan's row.
const QString kRunsWithPlans =
    QStringLiteral(" FROM runs r JOIN plans p ON p.sha256 = r.plan_sha256");

RunSummary summaryAt(const QSqlQuery& query) {
  RunSummary run;
  run.runId = query.value(0).toString();
  run.serial = query.value(1).toString();
  run.plan.name = query.value(2).toString();
  run.plan.version = query.value(3).toString();
  run.plan.partNumber = query.value(4).toString();
  run.plan.sha256 = query.value(5).toString();
  run.plan.approved = query.value(6).toInt() != 0;
  run.station = query.value(7).toString();
  run.operatorName = query.value(8).toString();
  run.simulated = query.value(9).toInt() != 0;
  run.startedMs = query.value(10).toLongLong();
  // A NULL end time reads as 0, so endedMs alone does not tell whether a run has finished; the
  // outcome does.
  run.endedMs = query.value(11).toLongLong();
  run.outcome = outcomeFromName(query.value(12).toString());
  run.reason = query.value(13).toString();
  run.plan.decisionRule = query.value(14).toString();
  run.engineering = query.value(15).toInt() != 0;
  run.workOrder = query.value(16).toString();
  return run;
}

// The filter's conditions, each with its value bound; `workOrder` is the
// column's expression, '' in a store older than work orders.
QString whereClause(const RunFilter& filter, const QString& workOrder, QVariantList& values) {
  QStringList conditions;
  if (!filter.serial.isEmpty()) {
    conditions << QStringLiteral("r.serial = ?");
    values << filter.serial;
  }
  // One placeholder for each serial, so three serials give "r.serial IN (?,?,?)" with three bound
  // values. When `serial` is set too, both conditions must hold, as all of them are joined by AND.
  if (!filter.serials.isEmpty()) {
    QStringList marks;
    for (const QString& serial : filter.serials) {
      marks << QStringLiteral("?");
      values << serial;
    }
    conditions << QStringLiteral("r.serial IN (%1)").arg(marks.join(QLatin1Char(',')));
  }
  // With the start included and the end left out, adjoining periods share no run and miss none:
  // 1000 to 2000 takes a run started at 1999, and 2000 to 3000 takes the one started at 2000.
  if (filter.sinceMs) {
    conditions << QStringLiteral("r.started_ms >= ?");
    values << static_cast<qlonglong>(*filter.sinceMs);
  }
  if (filter.untilMs) {
    conditions << QStringLiteral("r.started_ms < ?");
    values << static_cast<qlonglong>(*filter.untilMs);
  }
  // In SQL a NULL never equals a value, so asking for an outcome also leaves out the runs whose
  // outcome is still NULL.
  if (filter.outcome) {
    conditions << QStringLiteral("r.outcome = ?");
    values << outcomeName(*filter.outcome);
  }
  if (!filter.planName.isEmpty()) {
    conditions << QStringLiteral("p.name = ?");
    values << filter.planName;
  }
  if (!filter.station.isEmpty()) {
    conditions << QStringLiteral("r.station = ?");
    values << filter.station;
  }
  // In a store without the column this becomes '' = ?, which is false for the non-empty value
  // bound here: such a store then lists no run rather than failing on an unknown column.
  if (!filter.workOrder.isEmpty()) {
    conditions << workOrder + QStringLiteral(" = ?");
    values << filter.workOrder;
  }
  // An empty filter gives an empty string, not a bare WHERE, so the result can be put straight
  // after the joins. The leading space is part of the result, and forEachRunMeasurement() tests
  // for emptiness to choose between WHERE and AND.
  return conditions.isEmpty()
             ? QString()
             : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// The reverse of expectedText(): "40|41" gives 40 and 41. Without SkipEmptyParts an empty text
// would split into one empty part, which toInt() turns into 0, and "no expected values" would
// become "expects 0".
std::vector<int> expectedValues(const QString& text) {
  std::vector<int> values;
  for (const QString& value : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
    values.push_back(value.toInt());
  }
  return values;
}

// The measurement columns from `first` on: name, step, DAC code, mode byte,
// value, unit, low, high, expected, readings, deviation, outcome, gate,
// reason, uncertainty, marginal.
MeasurementRecord measurementAt(const QSqlQuery& query, int first) {
  MeasurementRecord m;
  m.name = query.value(first).toString();
  m.stepIndex = query.value(first + 1).toInt();
  m.dacCode = static_cast<uint16_t>(query.value(first + 2).toUInt());
  m.modeByte = static_cast<uint8_t>(query.value(first + 3).toUInt());
  m.value = optionalDouble(query.value(first + 4));
  m.unit = query.value(first + 5).toString();
  m.low = optionalDouble(query.value(first + 6));
  m.high = optionalDouble(query.value(first + 7));
  m.expected = expectedValues(query.value(first + 8).toString());
  m.readings = query.value(first + 9).toInt();
  m.standardDeviation = optionalDouble(query.value(first + 10));
  m.outcome = measurementOutcomeNamed(query.value(first + 11).toString());
  m.gateMilliseconds = optionalInteger(query.value(first + 12));
  m.reason = query.value(first + 13).toString();
  m.uncertainty = optionalDouble(query.value(first + 14));
  m.marginal = query.value(first + 15).toInt() != 0;
  return m;
}

// What a lot's figures read of a measurement, and no more: over a lot of
// 100,000 runs each column read is 1.6 million values converted.
const QString kLotMeasurementColumns =
    QStringLiteral("m.name, m.value, m.unit, m.low, m.high, m.expected, m.outcome");

// Reads in the order of kLotMeasurementColumns. The fields not selected, such as stepIndex,
// readings and reason, keep the defaults of a new MeasurementRecord, so a caller must not take
// them for stored values.
MeasurementRecord lotMeasurementAt(const QSqlQuery& query, int first) {
  MeasurementRecord m;
  m.name = query.value(first).toString();
  m.value = optionalDouble(query.value(first + 1));
  m.unit = query.value(first + 2).toString();
  m.low = optionalDouble(query.value(first + 3));
  m.high = optionalDouble(query.value(first + 4));
  m.expected = expectedValues(query.value(first + 5).toString());
  m.outcome = measurementOutcomeNamed(query.value(first + 6).toString());
  return m;
}

const QString kMeasurementColumns = QStringLiteral(
    "m.name, m.step_index, m.dac_code, m.mode_byte, m.value, m.unit, m.low, m.high, "
    "m.expected, m.readings, m.standard_deviation, m.outcome, m.gate_ms, m.reason");
// Counts what measurementColumns() returns, not just the list above. forEachMeasurement() finds
// its own extra columns by it, so it must change together with measurementAt().
constexpr int kMeasurementColumnCount = 16;

// "0a1b2c3d-0000-4000-8000-000000000001".
constexpr qsizetype kIdLength = 36;

// A prefix of a lowercase UUID: hex digits and dashes.
bool isIdPrefix(const QString& text) {
  // Letting through only digits, a to f and dashes keeps % and _ out of the LIKE pattern in
  // loadRun(). Uppercase letters are refused, so the caller lowers the text first.
  for (const QChar c : text) {
    if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
          c == QLatin1Char('-'))) {
      return false;
    }
  }
  return text.size() >= 4 && text.size() <= kIdLength;
}

// The columns of an ApprovedPlan, in the order approvedPlanAt() reads them:
// a revocation's are NULL while there is none.
const QString kApprovalColumns = QStringLiteral(
    "p.name, p.version, a.sha256, a.approved_by, a.login, a.approved_ms, v.revoked_by, "
    "v.login, v.revoked_ms, v.reason");
// The LEFT JOIN keeps approvals that have no revocation; a plain join would drop exactly those
// still in force.
const QString kApprovalsWithPlans = QStringLiteral(
    " FROM approvals a JOIN plans p ON p.sha256 = a.sha256 "
    "LEFT JOIN revocations v ON v.sha256 = a.sha256");

ApprovedPlan approvedPlanAt(const QSqlQuery& query) {
  ApprovedPlan plan{query.value(0).toString(),
                    query.value(1).toString(),
                    query.value(2).toString(),
                    {query.value(3).toString(), query.value(4).toString(),
                     query.value(5).toLongLong(), std::nullopt}};
  // The revocation's time decides whether there is one: the LEFT JOIN leaves it NULL when no row
  // matched. Without this test, each approval would carry a revocation made of empty strings and
  // time 0.
  if (!query.value(8).isNull()) {
    plan.approval.revoked = PlanRevocation{query.value(6).toString(), query.value(7).toString(),
                                           query.value(8).toLongLong(), query.value(9).toString()};
  }
  return plan;
}

// Where a stored reading goes back: a sweep point's, or a measure step's
// measurement by its place in the step; nowhere when the record has no
// such point.
std::vector<ReadingRecord>* readingsAt(TestRecord& record, int stepIndex, int point) {
  for (SweepRecord& sweep : record.sweeps) {
    // A step that has a sweep is settled here: a point past its end gives nullptr and does not go
    // on to the measurements, where the same number would mean something else.
    if (sweep.stepIndex == stepIndex) {
      return point < static_cast<int>(sweep.points.size())
                 ? &sweep.points[static_cast<size_t>(point)].rawReadings
                 : nullptr;
    }
  }
  int place = 0;
  for (MeasurementRecord& measurement : record.measurements) {
    // `place` goes up only for measurements of the wanted step, because && skips the increment for
    // the others. With measurements of steps 1, 1, 2, 1, point 2 of step 1 is the fourth. This
    // relies on the measurements being in their stored order.
    if (measurement.stepIndex == stepIndex && place++ == point) {
      return &measurement.rawReadings;
    }
  }
  return nullptr;
}

}  // namespace

// An older store is read with what it would have had: before version 6 no
// decision rule, reference accuracy nor uncertainty, no marginal mark;
// before version 7 no engineering mark nor readings; before version 8 no
// work order.
QString ResultsStore::summaryColumns() const {
  // Whatever the schema version, three expressions follow the fixed columns, so positions 14 to 16
  // keep their meaning in summaryAt(). A version 6 store, for instance, selects r.decision_rule, 0
  // and ''.
  return kSummaryColumns +
         (m_schemaVersion >= kJudgementSchemaVersion ? QStringLiteral(", r.decision_rule")
                                                     : QStringLiteral(", ''")) +
         (m_schemaVersion >= kReadingsSchemaVersion ? QStringLiteral(", r.engineering")
                                                    : QStringLiteral(", 0")) +
         QStringLiteral(", ") + workOrderColumn();
}

QString ResultsStore::workOrderColumn() const {
  // Used both in the selected columns and in the filter's condition, so that neither names a
  // column the store does not have.
  return m_schemaVersion >= kWorkOrderSchemaVersion ? QStringLiteral("r.work_order")
                                                    : QStringLiteral("''");
}

QString ResultsStore::measurementColumns() const {
  // The constants hold the places of the two missing columns, so the count stays at 16 and
  // whatever is selected after them does not shift.
  return kMeasurementColumns + (m_schemaVersion >= kJudgementSchemaVersion
                                    ? QStringLiteral(", m.uncertainty, m.marginal")
                                    : QStringLiteral(", NULL, 0"));
}

std::optional<int> ResultsStore::failedRuns(const QString& serial, const QString& planName) {
  const WatchedCalls calls(m_watch.get(), kServerAnswerDeadline);
  // With false, database() hands over the connection as it stands; by default it would try to open
  // a closed one.
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  // Only a FAIL is the unit's: an ERROR is the bench's, an ABORTED the operator's.
  if (!exec(query,
            QStringLiteral("SELECT COUNT(*)") + kRunsWithPlans +
                QStringLiteral(" WHERE r.serial = ? AND p.name = ? AND r.outcome = ? AND "
                               "r.plan_approved = 1 AND r.engineering = 0"),
            {serial, planName, outcomeName(Outcome::Fail)}) ||
      !query.next()) {
    fail(QStringLiteral("cannot count the failed runs of %1").arg(serial),
         query.lastError().text());
    return std::nullopt;
  }
  // COUNT(*) gives one row even when nothing matches, so 0 means that no such failure is stored,
  // while none means that the count could not be read. A caller must keep the two apart.
  return query.value(0).toInt();
}

int ResultsStore::runCount(const QString& serial) {
  const WatchedCalls calls(m_watch.get(), kServerAnswerDeadline);
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  // Counts each run of the serial, whatever its plan, outcome or engineering mark, and unfinished
  // ones too. A failure is -1, not 0, so it can't pass for a unit that was never tested.
  if (!exec(query, QStringLiteral("SELECT COUNT(*) FROM runs WHERE serial = ?"), {serial}) ||
      !query.next()) {
    fail(QStringLiteral("cannot count the runs of %1").arg(serial), query.lastError().text());
    return -1;
  }
  return query.value(0).toInt();
}

std::optional<int> ResultsStore::nextIssueNumber(const QString& runId) {
  const WatchedCalls calls(m_watch.get(), kServerAnswerDeadline);
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  // MAX over no rows is NULL, which COALESCE turns into 0, so the first number is 1. After issues
  // 1 and 3 the next is 4, as gaps are not filled. The number is only read, not reserved: a second
  // call before the issue is stored gives the same one.
  if (!exec(query,
            QStringLiteral("SELECT COALESCE(MAX(issue_number), 0) + 1 FROM certificate_issues "
                           "WHERE run_id = ?"),
            {runId}) ||
      !query.next()) {
    fail(QStringLiteral("cannot read the certificates of run %1").arg(runId),
         query.lastError().text());
    return std::nullopt;
  }
  return query.value(0).toInt();
}

std::optional<std::vector<CertificateIssue>> ResultsStore::certificateIssues(const QString& runId) {
  const WatchedCalls calls(m_watch.get(), kServerAnswerDeadline);
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  if (!exec(query,
            QStringLiteral("SELECT issue_number, report_number, issued_ms, issued_by, login "
                           "FROM certificate_issues WHERE run_id = ? ORDER BY issue_number"),
            {runId})) {
    fail(QStringLiteral("cannot read the certificates of run %1").arg(runId),
         query.lastError().text());
    return std::nullopt;
  }
  // A run without certificates gives an empty list; none is kept for a failed read. The id is
  // compared whole, so the start of one, which loadRun() accepts, finds nothing here.
  std::vector<CertificateIssue> issues;
  while (query.next()) {
    issues.push_back({runId, query.value(0).toInt(), query.value(1).toString(),
                      query.value(2).toLongLong(), query.value(3).toString(),
                      query.value(4).toString()});
  }
  return issues;
}

std::optional<PlanApproval> ResultsStore::approvalOf(const PlanIdentity& plan) {
  const WatchedCalls calls(m_watch.get(), kServerAnswerDeadline);
  // None is returned both when the plan has no approval and when the read fails. Clearing the text
  // first keeps an earlier call's error from being taken for this one's.
  m_lastError.clear();
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  if (!exec(query,
            QStringLiteral("SELECT ") + kApprovalColumns + kApprovalsWithPlans +
                QStringLiteral(" WHERE a.sha256 = ?"),
            {plan.sha256})) {
    fail(QStringLiteral("cannot read the approvals"), query.lastError().text());
    return std::nullopt;
  }
  if (!query.next()) {
    return std::nullopt;
  }
  // A revoked approval is returned too, with `revoked` filled in, so a result here does not mean
  // that the plan may be used; isApproved() answers that.
  return approvedPlanAt(query).approval;
}

// `rest` is put into the SQL as it stands, so it must be fixed text that starts with a space, with
// anything variable passed through `values` in the order of its placeholders.
std::optional<std::vector<ApprovedPlan>> ResultsStore::approvalsWhere(const QString& rest,
                                                                      const QVariantList& values) {
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  if (!exec(query, QStringLiteral("SELECT ") + kApprovalColumns + kApprovalsWithPlans + rest,
            values)) {
    fail(QStringLiteral("cannot read the approvals"), query.lastError().text());
    return std::nullopt;
  }
  std::vector<ApprovedPlan> approvals;
  while (query.next()) {
    approvals.push_back(approvedPlanAt(query));
  }
  return approvals;
}

std::optional<std::vector<ApprovedPlan>> ResultsStore::approvalsOf(const QString& name,
                                                                   const QString& version) {
  // The same name and version can belong to several plan texts with different hashes, hence a
  // list, with the earliest approval first.
  return approvalsWhere(
      QStringLiteral(" WHERE p.name = ? AND p.version = ? ORDER BY a.approved_ms"),
      {name, version});
}

std::optional<std::vector<ApprovedPlan>> ResultsStore::listApprovals() {
  const WatchedCalls calls(m_watch.get(), std::nullopt);
  return approvalsWhere(QStringLiteral(" ORDER BY p.name, p.version, a.approved_ms"), {});
}

std::optional<ResultsStore::RunState> ResultsStore::runState(const QString& runId) {
  const WatchedCalls calls(m_watch.get(), kServerAnswerDeadline);
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  if (!exec(query, QStringLiteral("SELECT outcome FROM runs WHERE id = ?"), {runId})) {
    fail(QStringLiteral("cannot read run %1").arg(runId), query.lastError().text());
    return std::nullopt;
  }
  // No row and a NULL outcome are separate answers: the first run was never stored, the second was
  // stored and has not ended. None is left for a read that failed.
  if (!query.next()) {
    return RunState::Absent;
  }
  return query.value(0).isNull() ? RunState::Incomplete : RunState::Finished;
}

bool ResultsStore::isApproved(const PlanIdentity& plan) {
  const WatchedCalls calls(m_watch.get(), kServerAnswerDeadline);
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  // The hash must be approved and also belong to this name and version, and a single revocation of
  // the hash rules it out. The selected 1 carries nothing; whether a row comes back is the answer.
  if (!exec(query,
            QStringLiteral("SELECT 1 FROM approvals a JOIN plans p ON p.sha256 = a.sha256 "
                           "WHERE a.sha256 = ? AND p.name = ? AND p.version = ? AND NOT EXISTS "
                           "(SELECT 1 FROM revocations v WHERE v.sha256 = a.sha256)"),
            {plan.sha256, plan.name, plan.version})) {
    return fail(QStringLiteral("cannot read the approvals"), query.lastError().text());
  }
  return query.next();
}

std::optional<TestRecord> ResultsStore::loadRun(const QString& runId) {
  const WatchedCalls calls(m_watch.get(), std::nullopt);
  // Ids are stored in lowercase, so an id typed in capitals is lowered before the check, which
  // refuses capitals, and before the comparison by =, which tells case apart.
  const QString prefix = runId.toLower();
  if (!isIdPrefix(prefix)) {
    m_lastError =
        QStringLiteral("'%1' is not a run id: give at least its first 4 characters").arg(runId);
    return std::nullopt;
  }
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  // A whole id through the key; a start of one by LIKE, which the check
  // above keeps free of wildcards (SQLite's LIKE ignores case, and ids are
  // lowercase).
  const bool wholeId = prefix.size() == kIdLength;
  // Two rows are enough to see that a prefix is ambiguous, so LIMIT 2 stops there however many
  // runs match. The five columns after the summary are read at kSummaryColumnCount and up, 17 to
  // 21; the constant NULL for an older store keeps the last in place and reads as 0.
  if (!exec(
          query,
          QStringLiteral("SELECT ") + summaryColumns() +
              QStringLiteral(", p.plan_text, r.login, r.program_version, r.simulated_unit, ") +
              (m_schemaVersion >= kJudgementSchemaVersion
                   ? QStringLiteral("r.reference_accuracy_ppm")
                   : QStringLiteral("NULL")) +
              kRunsWithPlans +
              (wholeId ? QStringLiteral(" WHERE r.id = ?") : QStringLiteral(" WHERE r.id LIKE ?")) +
              QStringLiteral(" ORDER BY r.id LIMIT 2"),
          {wholeId ? prefix : prefix + QLatin1Char('%')})) {
    fail(QStringLiteral("cannot read run %1").arg(runId), query.lastError().text());
    return std::nullopt;
  }
  if (!query.next()) {
    m_lastError = QStringLiteral("%1: no run %2").arg(m_address.display(), runId);
    return std::nullopt;
  }
  // Everything needed from the first row is copied before query.next() below, which moves the
  // query on to a second row and makes the first unreadable.
  const RunSummary run = summaryAt(query);
  TestRecord record;
  record.runId = run.runId;
  record.serial = run.serial;
  record.plan = run.plan;
  record.planText = query.value(kSummaryColumnCount).toString();
  record.station = run.station;
  record.operatorName = run.operatorName;
  record.workOrder = run.workOrder;
  record.login = query.value(kSummaryColumnCount + 1).toString();
  record.programVersion = query.value(kSummaryColumnCount + 2).toString();
  record.simulated = run.simulated;
  record.simulatedUnit = query.value(kSummaryColumnCount + 3).toString();
  record.referenceAccuracyPpm = query.value(kSummaryColumnCount + 4).toDouble();
  record.engineering = run.engineering;
  record.startedMs = run.startedMs;
  record.endedMs = run.endedMs;
  record.outcome = run.outcome;
  record.reason = run.reason;
  // A second row means that the text fits more than one run. The record built so far is dropped
  // rather than returned, as the first id in order would be an arbitrary choice.
  if (query.next()) {
    m_lastError = QStringLiteral("%1: more than one run starts with %2: give more of the id")
                      .arg(m_address.display(), runId);
    return std::nullopt;
  }
  // Ends the statement before readParts() runs its own queries on the same connection, as the row
  // limit may leave it unfinished.
  query.finish();
  // record.runId is the whole id from the store by now, not the prefix that was typed; the queries
  // for the parts compare it with =.
  if (!readParts(record)) {
    return std::nullopt;
  }
  return record;
}

bool ResultsStore::readParts(TestRecord& record) {
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  // Takes the query by reference, so the error text is that of the statement that has just failed,
  // not of the moment the lambda was made.
  const auto failed = [&] {
    return fail(QStringLiteral("cannot read run %1").arg(record.runId), query.lastError().text());
  };
  if (!exec(query,
            QStringLiteral("SELECT step_index, kind, name, outcome, started_ms, "
                           "duration_ms FROM steps WHERE run_id = ? ORDER BY step_index"),
            {record.runId})) {
    return failed();
  }
  while (query.next()) {
    StepRecord step;
    step.index = query.value(0).toInt();
    step.kind = query.value(1).toString();
    step.name = query.value(2).toString();
    // A step whose stored outcome has no known name counts as failed, so it can't be mistaken for
    // one that passed.
    step.outcome = outcomeFromName(query.value(3).toString()).value_or(Outcome::Fail);
    step.startedMs = query.value(4).toLongLong();
    step.durationMs = query.value(5).toLongLong();
    record.steps.push_back(step);
  }
  // The same query object is run again, which discards the rows of the statement before; each loop
  // must therefore be done before the next exec(). The order by position is also what readingsAt()
  // counts on to find a step's measurement.
  if (!exec(query,
            QStringLiteral("SELECT ") + measurementColumns() +
                QStringLiteral(" FROM measurements m WHERE m.run_id = ? "
                               "ORDER BY m.position"),
            {record.runId})) {
    return failed();
  }
  while (query.next()) {
    record.measurements.push_back(measurementAt(query, 0));
  }
  if (!exec(query,
            QStringLiteral("SELECT step_index, name, gain_hz_per_mv, offset_hz FROM sweeps "
                           "WHERE run_id = ? ORDER BY step_index"),
            {record.runId})) {
    return failed();
  }
  while (query.next()) {
    SweepRecord sweep;
    sweep.stepIndex = query.value(0).toInt();
    sweep.name = query.value(1).toString();
    sweep.gainHertzPerMillivolt = optionalDouble(query.value(2));
    sweep.offsetHertz = optionalDouble(query.value(3));
    record.sweeps.push_back(sweep);
  }
  // A second loop, since reading the points inside the loop above would reuse the query and lose
  // the sweeps not yet read. The points are sorted by point_index because readingsAt() takes that
  // number as the place in this vector.
  for (SweepRecord& sweep : record.sweeps) {
    if (!exec(query,
              QStringLiteral("SELECT dac_code, millivolts, hertz FROM sweep_points "
                             "WHERE run_id = ? AND step_index = ? ORDER BY point_index"),
              {record.runId, sweep.stepIndex})) {
      return failed();
    }
    while (query.next()) {
      sweep.points.push_back({static_cast<uint16_t>(query.value(0).toUInt()),
                              query.value(1).toDouble(), optionalDouble(query.value(2))});
    }
  }
  // Comes last because the readings are put into the measurements and sweep points loaded above. A
  // store older than readings is not asked for them: its record is complete with the raw readings
  // left empty.
  return m_schemaVersion < kReadingsSchemaVersion || readReadings(record);
}

bool ResultsStore::readReadings(TestRecord& record) {
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  // The rows are only stepped through with next(), so the driver need not keep those already
  // passed.
  query.setForwardOnly(true);
  if (!exec(query,
            QStringLiteral("SELECT step_index, point_index, reference_count, converter_count, "
                           "gate_ms, hertz, fault FROM readings WHERE run_id = ? "
                           "ORDER BY step_index, point_index, reading_index"),
            {record.runId})) {
    return fail(QStringLiteral("cannot read run %1").arg(record.runId), query.lastError().text());
  }
  while (query.next()) {
    std::vector<ReadingRecord>* readings =
        readingsAt(record, query.value(0).toInt(), query.value(1).toInt());
    // A reading that matches no loaded point or measurement is skipped, and the rest of the record
    // still loads. Those that do match are appended in the order of reading_index, as the query
    // sorts them.
    if (readings != nullptr) {
      readings->push_back({static_cast<uint16_t>(query.value(2).toUInt()),
                           static_cast<uint16_t>(query.value(3).toUInt()),
                           query.value(4).toLongLong(), optionalDouble(query.value(5)),
                           query.value(6).toString()});
    }
  }
  return true;
}

std::optional<std::vector<RunSummary>> ResultsStore::listRuns(const RunFilter& filter) {
  const WatchedCalls calls(m_watch.get(), std::nullopt);
  QVariantList values;
  // Fills `values` in the order in which the placeholders appear, so the clause and the list must
  // be used together, with no other placeholder in between.
  const QString where = whereClause(filter, workOrderColumn(), values);
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  query.setForwardOnly(true);
  // The id settles the order of runs started in the same millisecond, so repeated listings agree.
  if (!exec(query,
            QStringLiteral("SELECT ") + summaryColumns() + kRunsWithPlans + where +
                QStringLiteral(" ORDER BY r.started_ms DESC, r.id DESC"),
            values)) {
    fail(QStringLiteral("cannot list the runs"), query.lastError().text());
    return std::nullopt;
  }
  std::vector<RunSummary> runs;
  while (query.next()) {
    runs.push_back(summaryAt(query));
  }
  return runs;
}

bool ResultsStore::forEachMeasurement(const RunFilter& filter,
                                      const std::function<bool(const MeasurementRow&)>& row,
                                      SweepRows sweepRows) {
  const WatchedCalls calls(m_watch.get(), std::nullopt);
  QVariantList values;
  // The clause names only r and p, so it fits both halves of the query below. Its joins pass over
  // runs that have no measurement and no sweep point.
  const QString where = whereClause(filter, workOrderColumn(), values);
  const QString columns = QStringLiteral("SELECT ") + summaryColumns();
  // A sweep point's row in the measurement's columns, with its place in the
  // sweep and its millivolts after them.
  QString sql = columns + QStringLiteral(", ") + measurementColumns() +
                QStringLiteral(", 0 AS part, m.position AS place, NULL AS millivolts") +
                kRunsWithPlans + QStringLiteral(" JOIN measurements m ON m.run_id = r.id") + where;
  // Both halves of a UNION ALL must have the same number of columns, in the same order. The
  // constants fill the measurement columns that a point lacks, and a point's hertz goes where the
  // value is. Any change to measurementColumns() needs its match in this list.
  if (sweepRows == SweepRows::Points) {
    sql += QStringLiteral(" UNION ALL ") + columns +
           QStringLiteral(
               ", s.name, q.step_index, q.dac_code, 0, q.hertz, 'Hz', NULL, NULL, '', 0, NULL, "
               "'', NULL, '', NULL, 0, 1, q.point_index, q.millivolts") +
           kRunsWithPlans +
           QStringLiteral(
               " JOIN sweeps s ON s.run_id = r.id JOIN sweep_points q ON "
               "q.run_id = s.run_id AND q.step_index = s.step_index") +
           where;
    // The clause now stands in the statement twice, so its values are needed twice: a serial and a
    // start time become serial, start, serial, start.
    values += values;
  }
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  query.setForwardOnly(true);
  // After a UNION, sorting goes by the names of the result's columns, hence no r. or m. prefix.
  // Within a step, part puts the measurements (0) before the sweep points (1), and place then
  // orders each group.
  if (!exec(query,
            sql + QStringLiteral(" ORDER BY started_ms DESC, id DESC, step_index, part, place"),
            values)) {
    return fail(QStringLiteral("cannot read the measurements"), query.lastError().text());
  }
  // 17 + 16 = 33: `part` is column 33, `place` 34 and `millivolts` 35.
  constexpr int kPart = kSummaryColumnCount + kMeasurementColumnCount;
  while (query.next()) {
    MeasurementRow at{summaryAt(query), measurementAt(query, kSummaryColumnCount)};
    if (query.value(kPart).toInt() == 1) {
      at.pointIndex = query.value(kPart + 1).toInt();
      // The code and the frequency were already read as the measurement's dacCode and value; only
      // the millivolts come from a column of their own.
      at.point = SweepPoint{at.measurement.dacCode, query.value(kPart + 2).toDouble(),
                            at.measurement.value};
    }
    // The callback returns false to stop early. That is not an error, so the method still returns
    // true, and a caller that needs to know must remember that it stopped.
    if (!row(at)) {
      break;
    }
  }
  return true;
}

bool ResultsStore::forEachRunMeasurement(
    const RunFilter& filter, const QString& named,
    const std::function<void(const QString& runId, MeasurementRecord&& measurement)>& each) {
  const WatchedCalls calls(m_watch.get(), std::nullopt);
  QVariantList values;
  QString where = whereClause(filter, workOrderColumn(), values);
  // Keeps the named measurement and, under any name, those that neither passed nor were just
  // recorded. The brackets matter: AND binds tighter than OR, so without them a failed measurement
  // would get past the filter's conditions. The name is bound last because its placeholder comes
  // after the filter's.
  if (!named.isEmpty()) {
    where += (where.isEmpty() ? QStringLiteral(" WHERE") : QStringLiteral(" AND")) +
             QStringLiteral(" (m.name = ? OR m.outcome NOT IN ('PASS', 'RECORDED'))");
    values << named;
  }
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  query.setForwardOnly(true);
  // By start first, which the runs' index gives in order: SQLite then sorts
  // no more than each run's own measurements.
  if (!exec(query,
            QStringLiteral("SELECT m.run_id, ") + kLotMeasurementColumns + kRunsWithPlans +
                QStringLiteral(" JOIN measurements m ON m.run_id = r.id") + where +
                QStringLiteral(" ORDER BY r.started_ms, r.id, m.step_index, m.position"),
            values)) {
    return fail(QStringLiteral("cannot read the measurements"), query.lastError().text());
  }
  while (query.next()) {
    // The sort keeps a run's rows together, so a caller can take a change of runId as the start of
    // the next run. Column 0 is that id, hence the offset of 1. The measurement is a temporary
    // that the callback may move from, and there is no way to stop early here.
    each(query.value(0).toString(), lotMeasurementAt(query, 1));
  }
  return true;
}

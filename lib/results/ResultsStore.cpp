// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultsStore.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <span>
#include <utility>

#include "MessageText.h"
#include "RecordTime.h"
#include "ResultsText.h"
#include "ServerWatch.h"
#include "SqlValues.h"
#include "StoreConnection.h"
#include "StoreSchema.h"

namespace {

// Stores test runs, plan approvals, revocations and certificate issues in a SQLite or PostgreSQL
// database. open() connects, watches the server's socket if there is one, and checks or creates
// the schema before it hands the store out. The public writes pass their inserts as a lambda to
// write(), which brackets them with a begin and a COMMIT or ROLLBACK; the insert helpers open no
// transaction themselves. A failure comes back as false with its reason in m_lastError. A run goes
// in through beginRun, saveStep and finishRun, in that order, or whole through saveRun.
QString newConnectionName() {
  // Qt keeps connection names for the whole process, and adding one that is in use replaces the
  // earlier connection. The counter is atomic because stores may be opened on several threads at
  // once.
  static std::atomic<int> count{0};
  return QStringLiteral("dulo517results-%1").arg(count++);
}

// A privilege on a table, or on some of its columns.
struct Grant {
  const char* privilege;
  const char* table;
  const char* columns;
};

// A bench records runs: it reads the approvals, their revocations and the
// runs of a serial, inserts the run's rows and sets its end once. It never
// approves.
const Grant kRecordRuns[] = {
    {"SELECT", "plans", nullptr},       {"SELECT", "approvals", nullptr},
    {"SELECT", "revocations", nullptr}, {"SELECT", "runs", nullptr},
    {"INSERT", "plans", nullptr},       {"INSERT", "runs", nullptr},
    {"INSERT", "steps", nullptr},       {"INSERT", "measurements", nullptr},
    {"INSERT", "sweeps", nullptr},      {"INSERT", "sweep_points", nullptr},
    {"INSERT", "readings", nullptr},    {"UPDATE", "runs", "outcome, reason, ended_ms"},
};
// approve() inserts into plans as well as approvals, since it keeps the plan's text beside the
// approval; the reads serve its checks for an earlier approval or another text.
const Grant kApprovePlans[] = {
    {"SELECT", "plans", nullptr},       {"SELECT", "approvals", nullptr},
    {"SELECT", "revocations", nullptr}, {"INSERT", "plans", nullptr},
    {"INSERT", "approvals", nullptr},
};
// An approval row is never changed: a revocation is a row of its own.
const Grant kRevokePlans[] = {
    {"SELECT", "plans", nullptr},
    {"SELECT", "approvals", nullptr},
    {"SELECT", "revocations", nullptr},
    {"INSERT", "revocations", nullptr},
};

// A certificate's issue is a row of its own, never changed.
const Grant kIssueCertificates[] = {
    {"SELECT", "certificate_issues", nullptr},
    {"INSERT", "certificate_issues", nullptr},
};

// RecordRuns leaves the switch for the return at the end, so the function has a value to give on
// each path. With no default label, a compiler can warn when a new StoreRight has no case here.
std::span<const Grant> grantsFor(StoreRight right) {
  switch (right) {
    case StoreRight::RecordRuns:
      break;
    case StoreRight::ApprovePlans:
      return kApprovePlans;
    case StoreRight::RevokePlans:
      return kRevokePlans;
    case StoreRight::IssueCertificates:
      return kIssueCertificates;
  }
  return kRecordRuns;
}

// The words complete "role %2 lacks the right to ..." in lackingRight(), so each must read on from
// there. A new StoreRight needs its text here and its grants in grantsFor().
QString rightText(StoreRight right) {
  switch (right) {
    case StoreRight::RecordRuns:
      break;
    case StoreRight::ApprovePlans:
      return QStringLiteral("approve plans");
    case StoreRight::RevokePlans:
      return QStringLiteral("revoke plans' approvals");
    case StoreRight::IssueCertificates:
      return QStringLiteral("issue certificates");
  }
  return QStringLiteral("record test runs");
}

// Builds the statement that the tables' owner would run. For the last grant of kRecordRuns and a
// role named bench it gives "GRANT UPDATE (outcome, reason, ended_ms) ON runs TO bench"; without
// columns the parenthesis is left out.
QString grantText(const Grant& grant, const QString& role) {
  const QString columns = grant.columns != nullptr
                              ? QStringLiteral(" (%1)").arg(QLatin1String(grant.columns))
                              : QString();
  return QStringLiteral("GRANT %1%2 ON %3 TO %4")
      .arg(QLatin1String(grant.privilege), columns, QLatin1String(grant.table), role);
}

// One reading of a step: a measure step's measurements are its points, by
// their place in the step.
struct ReadingRow {
  int point;
  int index;
  // Points into the caller's TestRecord, which must outlive the row and keep its vectors unchanged
  // meanwhile.
  const ReadingRecord* reading;
};

// Lists a step's readings with the two numbers that place them. If the record's measurements
// belong to steps 2, 2 and 3 and hold 3, 0 and 2 readings, step 2 gives (0,0), (0,1) and (0,2),
// and step 3 gives (0,0) and (0,1).
std::vector<ReadingRow> readingRowsOf(const TestRecord& record, int stepIndex) {
  std::vector<ReadingRow> rows;
  const auto add = [&](int point, const std::vector<ReadingRecord>& readings) {
    for (size_t at = 0; at < readings.size(); ++at) {
      rows.push_back({point, static_cast<int>(at), &readings[at]});
    }
  };
  int point = 0;
  for (const MeasurementRecord& measurement : record.measurements) {
    if (measurement.stepIndex == stepIndex) {
      // The point number goes up even when a measurement kept no readings, so that it stays the
      // measurement's place in its step.
      add(point++, measurement.rawReadings);
    }
  }
  for (const SweepRecord& sweep : record.sweeps) {
    // The step is tested in the loop's condition, so a sweep of another step ends its loop at
    // once. A sweep point's number is its place in sweep.points, the same that insertSweep()
    // stores as point_index.
    for (size_t at = 0; sweep.stepIndex == stepIndex && at < sweep.points.size(); ++at) {
      add(static_cast<int>(at), sweep.points[at].rawReadings);
    }
  }
  return rows;
}

// Readings a statement to a PostgreSQL server: 900 bound values, far from
// the 65,535 it takes.
constexpr size_t kPostgresqlReadingRows = 100;

// A reading's values, in the order readingsInsert() names its columns.
QVariantList readingValues(const QString& runId, int stepIndex, const ReadingRow& row) {
  const ReadingRecord& reading = *row.reading;
  return {runId,
          stepIndex,
          row.point,
          row.index,
          reading.referenceCount,
          reading.converterCount,
          static_cast<qlonglong>(reading.gateMilliseconds),
          nullable(reading.hertz),
          reading.fault};
}

// Makes one statement with a tuple of nine placeholders for each row, which must match the nine
// values of readingValues(). Rows must be at least 1, as VALUES with nothing after it is no valid
// SQL; insertReadings() never asks for 0.
QString readingsInsert(size_t rows) {
  QStringList tuples;
  for (size_t row = 0; row < rows; ++row) {
    tuples << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)");
  }
  return QStringLiteral(
             "INSERT INTO readings (run_id, step_index, point_index, reading_index, "
             "reference_count, converter_count, gate_ms, hertz, fault) VALUES ") +
         tuples.join(QStringLiteral(", ")) +
         QStringLiteral(" ON CONFLICT (run_id, step_index, point_index, reading_index) DO NOTHING");
}

}  // namespace

ResultsStore::ResultsStore(DatabaseAddress address, QString connectionName, StoreOpening opening)
    : m_address(std::move(address)),
      m_connectionName(std::move(connectionName)),
      m_opening(opening) {}

// The watch ends before the connection closes its socket.
ResultsStore::~ResultsStore() {
  m_watch.reset();
  {
    // The handle lives in a block of its own because removeDatabase() must find no QSqlDatabase of
    // that name still in use. The false keeps the look-up from opening a connection that is
    // closed.
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    database.close();
  }
  QSqlDatabase::removeDatabase(m_connectionName);
}

std::unique_ptr<ResultsStore> ResultsStore::open(const DatabaseAddress& address, QString* error,
                                                 bool* unreachable, StoreOpening opening) {
  // Checked before a store exists, so a missing driver leaves *unreachable as the caller set it:
  // installing a package is the remedy, not trying again later.
  if (!QSqlDatabase::isDriverAvailable(driverName(address.kind))) {
    *error = QStringLiteral("%1: Qt SQL has no driver for it; install %2")
                 .arg(address.display(), driverPackage(address.kind));
    return nullptr;
  }
  std::unique_ptr<ResultsStore> store(new ResultsStore(address, newConnectionName(), opening));
  bool connected = false;
  if (!store->setUp(&connected)) {
    *error = store->lastError();
    // A server counts as unreachable when the connection was never made, or was made and then lost
    // during the schema check. A newer schema on a server that answers is neither, and leaves this
    // false.
    if (unreachable != nullptr) {
      *unreachable = !connected || store->serverLost();
    }
    return nullptr;
  }
  return store;
}

// Connects first, then starts the watch, then looks at the schema, so that the schema's statements
// already run under the deadline. *connected is set between the first two, which lets open() tell
// a failed connection from a failed check.
bool ResultsStore::setUp(bool* connected) {
  QSqlDatabase database = QSqlDatabase::addDatabase(driverName(m_address.kind), m_connectionName);
  const QString why = connectStore(database, m_address, m_opening.access);
  if (!why.isEmpty()) {
    m_lastError = m_address.display() + QStringLiteral(": ") + why;
    return false;
  }
  *connected = true;
  // A negative number means there is no server socket to watch; m_watch then stays null, and the
  // code that uses it tests for that.
  if (const int socket = serverSocket(database); socket >= 0) {
    m_watch = std::make_unique<ServerWatch>(socket, m_opening.stop);
  }
  const WatchedCalls calls(m_watch.get(), kServerAnswerDeadline);
  // Only a database that lists tables is checked for reading, and this path ends without a write.
  // With no tables listed, control goes on to createOrCheckSchema() even for a read-only opening.
  if (m_opening.access == StoreAccess::ReadOnly && !database.tables().isEmpty()) {
    const QString problem = checkSchemaForReading(database, kSchemaVersion, &m_schemaVersion);
    if (!problem.isEmpty()) {
      return fail(QStringLiteral("cannot read it"), problem);
    }
    return true;
  }
  // The schema is made or brought up to date inside one transaction, so a failure halfway is
  // rolled back and does not leave some of the tables.
  return write([&] {
    const QString problem = createOrCheckSchema(database, m_address.kind, kSchemaVersion);
    if (!problem.isEmpty()) {
      m_lastError = m_address.display() + QStringLiteral(": ") + problem;
    }
    return problem.isEmpty();
  });
}

// A connection the watch cut fails with the driver's words for a lost
// connection; the watch's say why.
bool ResultsStore::fail(const QString& what, const QString& why) {
  const std::optional<QString> cut = m_watch ? m_watch->cutReason() : std::nullopt;
  // The three texts are put in by one arg() call, so a "%1" inside the driver's words is not taken
  // for a placeholder. The result is one line such as "<store>: cannot write (<reason>)".
  m_lastError = QStringLiteral("%1: %2 (%3)").arg(m_address.display(), what, cut.value_or(why));
  return false;
}

bool ResultsStore::exec(QSqlQuery& query, const QString& sql, const QVariantList& values) {
  if (m_watch) {
    // The deadline starts afresh for each statement, so a transaction of many statements may last
    // longer than kServerAnswerDeadline as long as the server keeps answering.
    m_watch->renew();
  }
  return values.isEmpty() ? query.exec(sql) : runStatement(query, sql, values);
}

bool ResultsStore::serverLost() const {
  // Either sign is enough: the watch cut the connection, or the free function finds it lost. The
  // free function needs its leading :: because the member of the same name hides it.
  return (m_watch && m_watch->cutReason()) ||
         ::serverLost(QSqlDatabase::database(m_connectionName, false));
}

// Asked of the server before a command begins: a role that may insert but
// not finish a run would otherwise leave every run incomplete.
QString ResultsStore::lackingRight(StoreRight right) {
  if (m_address.kind != DatabaseKind::Postgresql) {
    return {};
  }
  const WatchedCalls calls(m_watch.get(), kServerAnswerDeadline);
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  // A role that cannot be read yields an empty answer, which callers take as nothing lacking. The
  // command then goes on, and its own statements report what is wrong.
  if (!exec(query, QStringLiteral("SELECT current_user"), {}) || !query.next()) {
    return {};
  }
  const QString role = query.value(0).toString();
  for (const Grant& grant : grantsFor(right)) {
    // A grant on columns is checked column by column, so "outcome, reason, ended_ms" makes three
    // queries. A grant on the whole table becomes a list of one empty name, which selects the
    // table check below.
    const QStringList columns = grant.columns != nullptr
                                    ? QString::fromLatin1(grant.columns).split(QStringLiteral(", "))
                                    : QStringList{QString()};
    for (const QString& column : columns) {
      const bool held =
          column.isEmpty()
              ? exec(query,
                     QStringLiteral("SELECT has_table_privilege(CAST(? AS TEXT), CAST(? AS TEXT))"),
                     {QLatin1String(grant.table), QLatin1String(grant.privilege)})
              : exec(query,
                     QStringLiteral("SELECT has_column_privilege(CAST(? AS TEXT), CAST(? AS TEXT), "
                                    "CAST(? AS TEXT))"),
                     {QLatin1String(grant.table), column, QLatin1String(grant.privilege)});
      // Only a plain "no" from the server counts as lacking. A query that failed or returned no
      // row is passed over, and the next privilege is asked about.
      if (held && query.next() && !query.value(0).toBool()) {
        return QStringLiteral("%1: role %2 lacks the right to %3 (%4, as the tables' owner)")
            .arg(m_address.display(), role, rightText(right), grantText(grant, role));
      }
    }
  }
  return {};
}

// Runs the statements in one transaction on this store's connection. It commits only if they
// return true and otherwise rolls back. They must set m_lastError themselves before they return
// false, and must not call write() again, since the connection already has a transaction open.
bool ResultsStore::write(const std::function<bool()>& statements) {
  const WatchedCalls calls(m_watch.get(), kServerAnswerDeadline);
  QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
  QSqlQuery query(database);
  if (!exec(query, beginWriteStatement(m_address.kind), {})) {
    return fail(QStringLiteral("cannot write"), query.lastError().text());
  }
  if (statements()) {
    if (exec(query, QStringLiteral("COMMIT"), {})) {
      return true;
    }
    // The text is taken before the ROLLBACK below, which reuses the query and would replace its
    // error.
    fail(QStringLiteral("cannot write"), query.lastError().text());
  }
  // The result is not looked at: m_lastError already holds the first cause, which tells more than
  // a failed rollback would.
  exec(query, QStringLiteral("ROLLBACK"), {});
  return false;
}

// The SHA-256 of the plan is the key, so many runs of one plan share a row. A second insert of the
// same hash adds nothing and still succeeds.
bool ResultsStore::insertPlanText(const TestRecord& record) {
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  if (!exec(query,
            QStringLiteral("INSERT INTO plans (sha256, name, version, part_number, "
                           "plan_text) VALUES (?, ?, ?, ?, ?) "
                           "ON CONFLICT (sha256) DO NOTHING"),
            {record.plan.sha256, record.plan.name, record.plan.version, record.plan.partNumber,
             record.planText})) {
    return fail(QStringLiteral("cannot store the plan"), query.lastError().text());
  }
  return true;
}

// Writes the run's row without naming the outcome, which setOutcome() later fills in. Unlike the
// inserts of steps and plans it has no ON CONFLICT clause, so a run id already in the store fails
// and the transaction with it.
bool ResultsStore::insertRun(const TestRecord& record) {
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  // The sixteen columns take fifteen bound values, because the reason is the literal '' until the
  // run ends. A new column has to go in at the same place in the column list, the VALUES and the
  // bound list.
  if (!exec(query,
            QStringLiteral(
                "INSERT INTO runs (id, serial, plan_sha256, plan_approved, station, operator, "
                "login, program_version, simulated, simulated_unit, started_ms, reason, "
                "decision_rule, reference_accuracy_ppm, engineering, work_order) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?)"),
            {record.runId, record.serial, record.plan.sha256, record.plan.approved ? 1 : 0,
             record.station, record.operatorName, record.login, record.programVersion,
             record.simulated ? 1 : 0, record.simulatedUnit,
             static_cast<qlonglong>(record.startedMs), record.plan.decisionRule,
             nullable(record.referenceAccuracyPpm > 0
                          ? std::optional<double>(record.referenceAccuracyPpm)
                          : std::nullopt),
             record.engineering ? 1 : 0, record.workOrder})) {
    return fail(QStringLiteral("cannot store run %1").arg(record.runId), query.lastError().text());
  }
  return true;
}

// Steps, measurements and sweeps go in once: a part saved already is left
// as it is, so that finishRun may save every step the run has.
bool ResultsStore::insertStep(const TestRecord& record, const StepRecord& step) {
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  if (!exec(query,
            QStringLiteral("INSERT INTO steps (run_id, step_index, kind, name, outcome, "
                           "started_ms, duration_ms) VALUES (?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT (run_id, step_index) DO NOTHING"),
            {record.runId, step.index, step.kind, step.name, outcomeName(step.outcome),
             static_cast<qlonglong>(step.startedMs), static_cast<qlonglong>(step.durationMs)})) {
    return fail(QStringLiteral("cannot store step %1 of run %2").arg(step.index).arg(record.runId),
                query.lastError().text());
  }
  return insertStepParts(record, step.index);
}

// Picks out the parts whose stepIndex matches and stores measurements, then sweeps, then readings.
// The first failure stops it, and the caller's transaction takes back what went in before.
bool ResultsStore::insertStepParts(const TestRecord& record, int stepIndex) {
  // The position counts through the whole record, not the step. With measurements of steps 1, 2
  // and 2, those of step 2 get positions 1 and 2, though their readings have points 0 and 1.
  // Measurements already saved must therefore keep their place in the record while the run goes
  // on.
  for (size_t position = 0; position < record.measurements.size(); ++position) {
    const MeasurementRecord& measurement = record.measurements[position];
    if (measurement.stepIndex == stepIndex &&
        !insertMeasurement(record.runId, static_cast<int>(position), measurement)) {
      return false;
    }
  }
  for (const SweepRecord& sweep : record.sweeps) {
    if (sweep.stepIndex == stepIndex && !insertSweep(record.runId, sweep)) {
      return false;
    }
  }
  return insertReadings(record, stepIndex);
}

// A PostgreSQL server takes a step's readings in few statements of many
// rows, a round trip each. SQLite takes one statement prepared once and run
// for each reading: Qt's driver names each bound value, and SQLite looks a
// name up among all of a statement's, so that a statement of many rows
// costs as the square of its values.
bool ResultsStore::insertReadings(const TestRecord& record, int stepIndex) {
  const std::vector<ReadingRow> rows = readingRowsOf(record, stepIndex);
  const size_t rowsAStatement =
      m_address.kind == DatabaseKind::Postgresql ? kPostgresqlReadingRows : 1;
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  for (size_t first = 0; first < rows.size(); first += rowsAStatement) {
    // The last statement takes what is left. On PostgreSQL 250 readings go as 100, 100 and 50: the
    // first is prepared, the second uses it again, and the third is prepared anew for its 50
    // tuples. On SQLite the count is 1 each time, so one preparation serves them all.
    const size_t count = std::min(rowsAStatement, rows.size() - first);
    QVariantList values;
    for (const ReadingRow& row : std::span(rows).subspan(first, count)) {
      values += readingValues(record.runId, stepIndex, row);
    }
    // These statements do not pass through exec(), so the deadline has to be renewed here for each
    // of them.
    if (m_watch) {
      m_watch->renew();
    }
    // The statement before held as many rows unless this is the first.
    const bool prepared =
        (first > 0 && count == rowsAStatement) || query.prepare(readingsInsert(count));
    if (!prepared || !runPrepared(query, values)) {
      return fail(QStringLiteral("cannot store the readings of step %1 of run %2")
                      .arg(QString::number(stepIndex), record.runId),
                  query.lastError().text());
    }
  }
  return true;
}

// Stores one measurement under its run and name. Names must therefore differ within a run: a
// second measurement of the same name adds no row, yet the call returns true.
bool ResultsStore::insertMeasurement(const QString& runId, int position,
                                     const MeasurementRecord& m) {
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  if (!exec(
          query,
          QStringLiteral("INSERT INTO measurements (run_id, name, position, step_index, "
                         "dac_code, mode_byte, value, unit, low, high, expected, "
                         "readings, standard_deviation, outcome, gate_ms, reason, "
                         "uncertainty, marginal) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                         "ON CONFLICT (run_id, name) DO NOTHING"),
          {runId, m.name, position, m.stepIndex, m.dacCode, m.modeByte, nullable(m.value), m.unit,
           nullable(m.low), nullable(m.high), expectedText(m.expected), m.readings,
           nullable(m.standardDeviation), measurementOutcomeName(m.outcome),
           nullable(m.gateMilliseconds), m.reason, nullable(m.uncertainty), m.marginal ? 1 : 0})) {
    return fail(QStringLiteral("cannot store measurement %1 of run %2").arg(m.name, runId),
                query.lastError().text());
  }
  return true;
}

// Stores the sweep's row, then a row for each of its points. The key is the run and the step, so a
// step has room for one sweep. If the sweep's row is there already, its points are still offered,
// and those already stored are left alone.
bool ResultsStore::insertSweep(const QString& runId, const SweepRecord& sweep) {
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  if (!exec(query,
            QStringLiteral("INSERT INTO sweeps (run_id, step_index, name, gain_hz_per_mv, "
                           "offset_hz) VALUES (?, ?, ?, ?, ?) "
                           "ON CONFLICT (run_id, step_index) DO NOTHING"),
            {runId, sweep.stepIndex, sweep.name, nullable(sweep.gainHertzPerMillivolt),
             nullable(sweep.offsetHertz)})) {
    return fail(QStringLiteral("cannot store sweep %1 of run %2").arg(sweep.name, runId),
                query.lastError().text());
  }
  for (size_t index = 0; index < sweep.points.size(); ++index) {
    const SweepPoint& point = sweep.points[index];
    if (!exec(query,
              QStringLiteral("INSERT INTO sweep_points (run_id, step_index, point_index, "
                             "dac_code, millivolts, hertz) VALUES (?, ?, ?, ?, ?, ?) "
                             "ON CONFLICT (run_id, step_index, point_index) DO NOTHING"),
              {runId, sweep.stepIndex, static_cast<int>(index), point.dacCode, point.millivolts,
               nullable(point.hertz)})) {
      return fail(QStringLiteral("cannot store sweep %1 of run %2").arg(sweep.name, runId),
                  query.lastError().text());
    }
  }
  return true;
}

// Only a run still without an outcome takes one: a record once finished
// stays as it is.
bool ResultsStore::setOutcome(const TestRecord& record) {
  // Tested before any SQL, since the outcome is dereferenced below and a run without one must stay
  // incomplete.
  if (!record.outcome) {
    m_lastError =
        QStringLiteral("%1: run %2 has no outcome to store").arg(m_address.display(), record.runId);
    return false;
  }
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  if (!exec(query,
            QStringLiteral("UPDATE runs SET outcome = ?, reason = ?, ended_ms = ? "
                           "WHERE id = ? AND outcome IS NULL"),
            {outcomeName(*record.outcome), record.reason, static_cast<qlonglong>(record.endedMs),
             record.runId})) {
    return fail(QStringLiteral("cannot finish run %1").arg(record.runId), query.lastError().text());
  }
  // No row changes when the id is unknown or the run already has an outcome. Returning false makes
  // write() roll back, so steps that finishRun() inserted in the same transaction are withdrawn
  // too.
  if (query.numRowsAffected() != 1) {
    m_lastError = QStringLiteral("%1: run %2 is not in the store, or is finished already")
                      .arg(m_address.display(), record.runId);
    return false;
  }
  return true;
}

// The plan goes in before the run that refers to it by its hash, and both or neither are kept.
bool ResultsStore::beginRun(const TestRecord& record) {
  return write([&] { return insertPlanText(record) && insertRun(record); });
}

bool ResultsStore::saveStep(const TestRecord& record, int stepIndex) {
  const bool saved = write([&] {
    for (const StepRecord& step : record.steps) {
      if (step.index == stepIndex) {
        return insertStep(record, step);
      }
    }
    // Reached only when no step of the record has that index. The number is made a string first
    // because arg() with several arguments takes strings.
    m_lastError = QStringLiteral("%1: run %2 has no step %3")
                      .arg(m_address.display(), record.runId, QString::number(stepIndex));
    return false;
  });
  // The step is noted only after write() has committed. Noted inside the lambda, a step whose
  // COMMIT failed would be skipped by finishRun() and be missing from the store.
  if (saved) {
    // The set holds the steps of one run, so a step of another run empties it first; otherwise
    // step 1 of the earlier run would pass for step 1 of this one.
    if (m_savedRun != record.runId) {
      m_savedRun = record.runId;
      m_savedSteps.clear();
    }
    m_savedSteps.insert(stepIndex);
  }
  return saved;
}

// The steps this store saved already are not sent again: a run's readings
// would otherwise all go in twice.
bool ResultsStore::finishRun(const TestRecord& record) {
  return write([&] {
    for (const StepRecord& step : record.steps) {
      // Both the run and the index must match. If steps 1 to 3 of this run were saved and the
      // record has 4, only step 4 is sent before the outcome. After a restart the set is empty, so
      // each step is sent again and the rows already there are kept.
      const bool saved = m_savedRun == record.runId && m_savedSteps.contains(step.index);
      if (!saved && !insertStep(record, step)) {
        return false;
      }
    }
    return setOutcome(record);
  });
}

// Stores a record that beginRun() has not stored: insertRun() refuses an id already present, and
// then nothing of the record is kept.
bool ResultsStore::saveRun(const TestRecord& record) {
  return write([&] {
    if (!insertPlanText(record) || !insertRun(record)) {
      return false;
    }
    for (const StepRecord& step : record.steps) {
      if (!insertStep(record, step)) {
        return false;
      }
    }
    return setOutcome(record);
  });
}

bool ResultsStore::approve(const PlanIdentity& plan, const QString& planText, const QString& by,
                           const QString& login) {
  // Asked before the transaction begins, so that a refusal names the missing GRANT instead of the
  // server's error for a failed insert.
  if (const QString lacking = lackingRight(StoreRight::ApprovePlans); !lacking.isEmpty()) {
    m_lastError = lacking;
    return false;
  }
  return write([&] {
    if (const auto approval = approvalOf(plan)) {
      m_lastError = QStringLiteral("plan %1 version %2 (%3) was approved already by %4 on %5")
                        .arg(plan.name, plan.version, plan.sha256, approval->by,
                             localTimeReadable(approval->approvedMs));
      return false;
    }
    // approvalOf() returns none both when nobody approved the plan and when the read failed; an
    // error text tells the two apart. This relies on approvalOf() leaving m_lastError empty when
    // it simply finds nothing.
    if (!m_lastError.isEmpty()) {
      return false;
    }
    // This hash has no approval by now, so an entry found under the name and version belongs to
    // another text. A revoked approval counts as well: changed text needs a new version.
    const auto bound = approvalsOf(plan.name, plan.version);
    if (!bound) {
      return false;
    }
    if (!bound->empty()) {
      m_lastError = QStringLiteral(
                        "plan '%1' version %2 is approved already with another text (SHA-256 "
                        "%3): raise the version")
                        .arg(escapedForMessage(plan.name), escapedForMessage(plan.version),
                             bound->front().sha256);
      return false;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // insertPlanText() reads only the plan and its text from a record, so one with just these two
    // filled in is enough. The plan's row is needed because approvals are listed joined to their
    // plans.
    TestRecord planOnly;
    planOnly.plan = plan;
    planOnly.planText = planText;
    if (!insertPlanText(planOnly)) {
      return false;
    }
    if (!exec(query,
              QStringLiteral("INSERT INTO approvals (sha256, approved_by, login, "
                             "approved_ms) VALUES (?, ?, ?, ?)"),
              {plan.sha256, by, login, QDateTime::currentMSecsSinceEpoch()})) {
      return fail(QStringLiteral("cannot record the approval"), query.lastError().text());
    }
    return true;
  });
}

bool ResultsStore::revoke(const QString& name, const QString& version, const QString& by,
                          const QString& login, const QString& reason) {
  if (const QString lacking = lackingRight(StoreRight::RevokePlans); !lacking.isEmpty()) {
    m_lastError = lacking;
    return false;
  }
  const QString what = QStringLiteral("plan '%1' version %2")
                           .arg(escapedForMessage(name), escapedForMessage(version));
  return write([&] {
    const auto approvals = approvalsOf(name, version);
    if (!approvals) {
      return false;
    }
    if (approvals->empty()) {
      m_lastError = QStringLiteral("%1 is not approved in %2").arg(what, m_address.display());
      return false;
    }
    // A store older than the binding of a name and version to one text
    // may hold several: each is revoked.
    bool any = false;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    for (const ApprovedPlan& approved : *approvals) {
      // An approval revoked earlier keeps its first revocation, with its time and reason, and gets
      // no second one.
      if (approved.approval.revoked) {
        continue;
      }
      any = true;
      if (!exec(query,
                QStringLiteral("INSERT INTO revocations (sha256, revoked_by, login, revoked_ms, "
                               "reason) VALUES (?, ?, ?, ?, ?)"),
                {approved.sha256, by, login, QDateTime::currentMSecsSinceEpoch(), reason})) {
        return fail(QStringLiteral("cannot record the revocation"), query.lastError().text());
      }
    }
    if (!any) {
      // Safe to dereference: the list is not empty, and any staying false means that each approval
      // in it was skipped as revoked.
      const PlanRevocation& revoked = *approvals->back().approval.revoked;
      m_lastError =
          QStringLiteral("%1 was revoked already by %2 on %3")
              .arg(what, escapedForMessage(revoked.by), localTimeReadable(revoked.revokedMs));
    }
    return any;
  });
}

// The number is the key: of two programs issuing the run's certificate at
// once, the second finds its number taken and records nothing.
bool ResultsStore::recordIssue(const CertificateIssue& issue) {
  return write([&] {
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!exec(query,
              QStringLiteral("INSERT INTO certificate_issues (run_id, issue_number, "
                             "report_number, issued_ms, issued_by, login) VALUES (?, ?, ?, ?, ?, "
                             "?) ON CONFLICT (run_id, issue_number) DO NOTHING"),
              {issue.runId, issue.number, issue.reportNumber,
               static_cast<qlonglong>(issue.issuedMs), issue.by, issue.login})) {
      return fail(QStringLiteral("cannot record issue %1 of the certificate of run %2")
                      .arg(QString::number(issue.number), issue.runId),
                  query.lastError().text());
    }
    // A taken number is not an SQL error, because the conflict clause turns it into zero rows. If
    // two programs both chose issue 3, the first changes one row and the second none, and the
    // second must ask for a new number.
    if (query.numRowsAffected() != 1) {
      m_lastError = QStringLiteral(
                        "%1: issue %2 of the certificate of run %3 was recorded meanwhile by "
                        "another program: issue it again")
                        .arg(m_address.display(), QString::number(issue.number), issue.runId);
      return false;
    }
    return true;
  });
}

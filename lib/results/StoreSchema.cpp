// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreSchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>

#include "ResultsStore.h"
#include "SqlValues.h"

namespace {

// The tables a run fills keep their rows in their key's order alone
// (keyedRows): SQLite would otherwise keep a row id's tree and the key's
// index, twice the size. PostgreSQL takes the same tables without it.
// The advisory lock that schema creation takes on PostgreSQL: any number
// the database's other users do not take.
constexpr int64_t kSchemaLockKey = 517'517'001;

constexpr QLatin1String kWithoutRowId(" WITHOUT ROWID");

struct Table {
  const char* statement;
  bool keyedRows;
};

// Each run's plan is kept once for its hash; an approval names a plan by
// hash. A run without an outcome never finished. Measurements keep their
// order in the run by position.
const Table kTables[] = {
    {"CREATE TABLE schema_version (version INTEGER NOT NULL)", false},
    {"CREATE TABLE plans ("
     " sha256 TEXT PRIMARY KEY,"
     " name TEXT NOT NULL,"
     " version TEXT NOT NULL,"
     " part_number TEXT NOT NULL,"
     " plan_text TEXT NOT NULL)",
     false},
    {"CREATE TABLE approvals ("
     " sha256 TEXT PRIMARY KEY REFERENCES plans (sha256),"
     " approved_by TEXT NOT NULL,"
     " login TEXT NOT NULL,"
     " approved_ms BIGINT NOT NULL)",
     false},
    {"CREATE TABLE runs ("
     " id TEXT PRIMARY KEY,"
     " serial TEXT NOT NULL,"
     " plan_sha256 TEXT NOT NULL REFERENCES plans (sha256),"
     " plan_approved INTEGER NOT NULL,"
     " station TEXT NOT NULL,"
     " operator TEXT NOT NULL,"
     " login TEXT NOT NULL,"
     " program_version TEXT NOT NULL,"
     " simulated INTEGER NOT NULL,"
     " simulated_unit TEXT NOT NULL,"
     " started_ms BIGINT NOT NULL,"
     " ended_ms BIGINT,"
     " outcome TEXT CHECK (outcome IN ('PASS', 'FAIL', 'ERROR', 'ABORTED')),"
     " reason TEXT NOT NULL)",
     false},
    {"CREATE INDEX runs_by_serial ON runs (serial, started_ms)", false},
    {"CREATE INDEX runs_by_start ON runs (started_ms)", false},
    {"CREATE TABLE steps ("
     " run_id TEXT NOT NULL REFERENCES runs (id),"
     " step_index INTEGER NOT NULL,"
     " kind TEXT NOT NULL,"
     " name TEXT NOT NULL,"
     " outcome TEXT NOT NULL,"
     " started_ms BIGINT NOT NULL,"
     " duration_ms BIGINT NOT NULL,"
     " PRIMARY KEY (run_id, step_index))",
     true},
    {"CREATE TABLE measurements ("
     " run_id TEXT NOT NULL REFERENCES runs (id),"
     " name TEXT NOT NULL,"
     " position INTEGER NOT NULL,"
     " step_index INTEGER NOT NULL,"
     " dac_code INTEGER NOT NULL,"
     " mode_byte INTEGER NOT NULL,"
     " value DOUBLE PRECISION,"
     " unit TEXT NOT NULL,"
     " low DOUBLE PRECISION,"
     " high DOUBLE PRECISION,"
     " expected TEXT NOT NULL,"
     " readings INTEGER NOT NULL,"
     " standard_deviation DOUBLE PRECISION,"
     " outcome TEXT NOT NULL,"
     " PRIMARY KEY (run_id, name))",
     true},
    {"CREATE TABLE sweeps ("
     " run_id TEXT NOT NULL REFERENCES runs (id),"
     " step_index INTEGER NOT NULL,"
     " name TEXT NOT NULL,"
     " gain_hz_per_mv DOUBLE PRECISION,"
     " offset_hz DOUBLE PRECISION,"
     " PRIMARY KEY (run_id, step_index))",
     true},
    {"CREATE TABLE sweep_points ("
     " run_id TEXT NOT NULL,"
     " step_index INTEGER NOT NULL,"
     " point_index INTEGER NOT NULL,"
     " dac_code INTEGER NOT NULL,"
     " millivolts DOUBLE PRECISION NOT NULL,"
     " hertz DOUBLE PRECISION,"
     " PRIMARY KEY (run_id, step_index, point_index),"
     " FOREIGN KEY (run_id, step_index) REFERENCES sweeps (run_id, step_index))",
     true},
};

// `postgresql` null: the same text as SQLite's. `keyedRows`: a table that
// SQLite keeps WITHOUT ROWID, as kTables' are. `tables`: run once for each,
// its name in place of %1.
struct Statement {
  const char* sqlite;
  const char* postgresql = nullptr;
  bool keyedRows = false;
  std::span<const char* const> tables = {};
};

// What version 2 adds: each measurement keeps the gate its readings held
// open (NULL for a control byte, and in runs stored before), and why it
// failed without its readings being judged ("no signal"), else ''.
const Statement kGateAndReason[] = {
    {"ALTER TABLE measurements ADD COLUMN gate_ms INTEGER"},
    {"ALTER TABLE measurements ADD COLUMN reason TEXT NOT NULL DEFAULT ''"},
};

// What version 3 adds: a finished run is kept as it is, whoever asks. A
// bench's role may set a run's outcome, once (setOutcome); the tables'
// owner or a role granted more could otherwise change a verdict or delete
// the measurements behind it.
const Statement kKeepFinishedRuns[] = {
    {"CREATE TRIGGER finished_run_not_updated BEFORE UPDATE ON runs"
     " WHEN OLD.outcome IS NOT NULL"
     " BEGIN SELECT RAISE(ABORT, 'a finished run is kept as it is'); END",
     "CREATE FUNCTION keep_finished_run() RETURNS trigger LANGUAGE plpgsql AS $$"
     " BEGIN RAISE EXCEPTION 'run % is finished and kept as it is', OLD.id; END $$"},
    {"CREATE TRIGGER finished_run_not_deleted BEFORE DELETE ON runs"
     " WHEN OLD.outcome IS NOT NULL"
     " BEGIN SELECT RAISE(ABORT, 'a finished run is kept as it is'); END",
     "CREATE TRIGGER finished_run_kept BEFORE UPDATE OR DELETE ON runs FOR EACH ROW"
     " WHEN (OLD.outcome IS NOT NULL) EXECUTE FUNCTION keep_finished_run()"},
    {"CREATE TRIGGER finished_measurement_not_updated BEFORE UPDATE ON measurements"
     " WHEN (SELECT outcome FROM runs WHERE id = OLD.run_id) IS NOT NULL"
     " BEGIN SELECT RAISE(ABORT, 'a finished run is kept as it is'); END",
     "CREATE FUNCTION keep_finished_measurements() RETURNS trigger LANGUAGE plpgsql AS $$"
     " BEGIN"
     "  IF EXISTS (SELECT 1 FROM runs WHERE id = OLD.run_id AND outcome IS NOT NULL) THEN"
     "   RAISE EXCEPTION 'run % is finished and kept as it is', OLD.run_id;"
     "  END IF;"
     "  IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;"
     "  RETURN NEW;"
     " END $$"},
    {"CREATE TRIGGER finished_measurement_not_deleted BEFORE DELETE ON measurements"
     " WHEN (SELECT outcome FROM runs WHERE id = OLD.run_id) IS NOT NULL"
     " BEGIN SELECT RAISE(ABORT, 'a finished run is kept as it is'); END",
     "CREATE TRIGGER finished_measurements_kept BEFORE UPDATE OR DELETE ON measurements"
     " FOR EACH ROW EXECUTE FUNCTION keep_finished_measurements()"},
};

// What version 4 adds: an approval revoked, with who, when and why. A row
// of its own, so that an approval is never changed and the approvers' role
// needs no more than to insert.
const Statement kRevocations[] = {
    {"CREATE TABLE revocations ("
     " sha256 TEXT PRIMARY KEY REFERENCES approvals (sha256),"
     " revoked_by TEXT NOT NULL,"
     " login TEXT NOT NULL,"
     " revoked_ms BIGINT NOT NULL,"
     " reason TEXT NOT NULL)"},
};

// What version 5 adds: each certificate issued for a run, numbered from 1,
// with its report number, when, and who (as typed, and the login). A row is
// only ever added, so that a bench's role needs no more than to insert.
constexpr const char* kCreateCertificateIssues =
    "CREATE TABLE certificate_issues ("
    " run_id TEXT NOT NULL REFERENCES runs (id),"
    " issue_number INTEGER NOT NULL CHECK (issue_number >= 1),"
    " report_number TEXT NOT NULL,"
    " issued_ms BIGINT NOT NULL,"
    " issued_by TEXT NOT NULL,"
    " login TEXT NOT NULL,"
    " PRIMARY KEY (run_id, issue_number))";
const Statement kCertificateIssues[] = {{kCreateCertificateIssues}};

// What version 6 adds: each measurement's expanded uncertainty (NULL when it
// has none, and in runs stored before) and whether it passed marginally;
// each run's decision rule ('' in runs stored before) and the reference
// accuracy its uncertainties took (NULL before).
const Statement kJudgement[] = {
    {"ALTER TABLE measurements ADD COLUMN uncertainty DOUBLE PRECISION"},
    {"ALTER TABLE measurements ADD COLUMN marginal INTEGER NOT NULL DEFAULT 0"},
    {"ALTER TABLE runs ADD COLUMN decision_rule TEXT NOT NULL DEFAULT ''"},
    {"ALTER TABLE runs ADD COLUMN reference_accuracy_ppm DOUBLE PRECISION"},
};

// What version 7 adds: each reading of a measure step or a sweep point
// (a measure step's measurements are its points, by their place in the
// step), and a run asked for as an engineering run.
const Statement kReadings[] = {
    {"CREATE TABLE readings ("
     " run_id TEXT NOT NULL,"
     " step_index INTEGER NOT NULL,"
     " point_index INTEGER NOT NULL,"
     " reading_index INTEGER NOT NULL,"
     " reference_count INTEGER NOT NULL,"
     " converter_count INTEGER NOT NULL,"
     " gate_ms INTEGER NOT NULL,"
     " hertz DOUBLE PRECISION,"
     " fault TEXT NOT NULL,"
     " PRIMARY KEY (run_id, step_index, point_index, reading_index),"
     " FOREIGN KEY (run_id, step_index) REFERENCES steps (run_id, step_index))",
     nullptr, true},
    {"ALTER TABLE runs ADD COLUMN engineering INTEGER NOT NULL DEFAULT 0"},
};

// What version 8 adds: the work order or lot each run was tested under,
// '' when none was set, and in runs stored before; and a finished run's
// steps, sweeps and readings kept as it is, as version 3 keeps its
// measurements.
constexpr const char* kPartsOfARun[] = {"steps", "sweeps", "sweep_points", "readings"};
const Statement kWorkOrders[] = {
    {"ALTER TABLE runs ADD COLUMN work_order TEXT NOT NULL DEFAULT ''"},
    {"CREATE TRIGGER finished_%1_not_updated BEFORE UPDATE ON %1"
     " WHEN (SELECT outcome FROM runs WHERE id = OLD.run_id) IS NOT NULL"
     " BEGIN SELECT RAISE(ABORT, 'a finished run is kept as it is'); END",
     "CREATE TRIGGER finished_%1_not_updated BEFORE UPDATE ON %1"
     " FOR EACH ROW EXECUTE FUNCTION keep_finished_measurements()",
     false, kPartsOfARun},
    {"CREATE TRIGGER finished_%1_not_deleted BEFORE DELETE ON %1"
     " WHEN (SELECT outcome FROM runs WHERE id = OLD.run_id) IS NOT NULL"
     " BEGIN SELECT RAISE(ABORT, 'a finished run is kept as it is'); END",
     "CREATE TRIGGER finished_%1_not_deleted BEFORE DELETE ON %1"
     " FOR EACH ROW EXECUTE FUNCTION keep_finished_measurements()",
     false, kPartsOfARun},
};

// kUpgrades[i] brings a store of version i + 1 to version i + 2.
const std::span<const Statement> kUpgrades[] = {kGateAndReason,     kKeepFinishedRuns, kRevocations,
                                                kCertificateIssues, kJudgement,        kReadings,
                                                kWorkOrders};
static_assert(std::size(kUpgrades) + 1 == ResultsStore::kSchemaVersion,
              "each version after the first says what it adds");

QString runAll(QSqlQuery& query, DatabaseKind kind, std::span<const Statement> statements) {
  for (const Statement& statement : statements) {
    QString text = QLatin1String(kind == DatabaseKind::Postgresql && statement.postgresql
                                     ? statement.postgresql
                                     : statement.sqlite);
    if (statement.keyedRows && kind == DatabaseKind::Sqlite) {
      text += kWithoutRowId;
    }
    QStringList texts{text};
    if (!statement.tables.empty()) {
      texts.clear();
      for (const char* table : statement.tables) {
        texts << text.arg(QLatin1String(table));
      }
    }
    for (const QString& each : texts) {
      if (!query.exec(each)) {
        return query.lastError().text();
      }
    }
  }
  return {};
}

QString createSchema(QSqlDatabase& database, DatabaseKind kind, int version) {
  QSqlQuery query(database);
  for (const Table& table : kTables) {
    const bool withoutRowId = table.keyedRows && kind == DatabaseKind::Sqlite;
    const QString statement =
        QLatin1String(table.statement) + (withoutRowId ? kWithoutRowId : QLatin1String());
    if (!query.exec(statement)) {
      return QStringLiteral("cannot create its tables: ") + query.lastError().text();
    }
  }
  for (const std::span<const Statement> upgrade : kUpgrades) {
    const QString why = runAll(query, kind, upgrade);
    if (!why.isEmpty()) {
      return QStringLiteral("cannot create its tables: ") + why;
    }
  }
  if (!runStatement(query, QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"),
                    {version})) {
    return QStringLiteral("cannot create its tables: ") + query.lastError().text();
  }
  return {};
}

// On PostgreSQL, a bench's role may not create triggers: the tables'
// owner brings the store up to date.
QString upgradeSchema(QSqlDatabase& database, DatabaseKind kind, int found, int version) {
  QSqlQuery query(database);
  QString why;
  for (int from = found; from < version && why.isEmpty(); ++from) {
    why = runAll(query, kind, kUpgrades[from - 1]);
  }
  if (why.isEmpty() &&
      !runStatement(query, QStringLiteral("UPDATE schema_version SET version = ?"), {version})) {
    why = query.lastError().text();
  }
  if (why.isEmpty()) {
    return {};
  }
  return QStringLiteral(
             "its schema version %1 is older than this program's %2 and cannot be brought up to "
             "date (%3): run 'dulo517ctl results init' once as the tables' owner")
      .arg(found)
      .arg(version)
      .arg(why.simplified());
}

// The version of the store's schema, or why there is none to use.
std::optional<int> storedVersion(QSqlDatabase& database, const QStringList& tables, int version,
                                 QString* problem) {
  if (!tables.contains(QStringLiteral("schema_version"))) {
    *problem = QStringLiteral("it holds other tables than a results store's");
    return std::nullopt;
  }
  QSqlQuery query(database);
  if (!query.exec(QStringLiteral("SELECT version FROM schema_version")) || !query.next()) {
    *problem = QStringLiteral("its schema version cannot be read: ") + query.lastError().text();
    return std::nullopt;
  }
  const int found = query.value(0).toInt();
  if (found > version) {
    *problem = QStringLiteral(
                   "its schema version is %1, newer than this program's %2: use the newer "
                   "dulo517 that wrote it")
                   .arg(found)
                   .arg(version);
    return std::nullopt;
  }
  if (found < 1) {
    *problem = QStringLiteral("its schema version %1 is unknown").arg(found);
    return std::nullopt;
  }
  return found;
}

}  // namespace

QString createOrCheckSchema(QSqlDatabase& database, DatabaseKind kind, int version) {
  if (kind == DatabaseKind::Postgresql) {
    QSqlQuery lock(database);
    if (!runStatement(lock, QStringLiteral("SELECT pg_advisory_xact_lock(?)"),
                      {static_cast<qlonglong>(kSchemaLockKey)})) {
      return QStringLiteral("cannot take the schema's lock: ") + lock.lastError().text();
    }
  }
  const QStringList tables = database.tables();
  if (tables.isEmpty()) {
    return createSchema(database, kind, version);
  }
  QString problem;
  const std::optional<int> found = storedVersion(database, tables, version, &problem);
  if (found && *found < version) {
    return upgradeSchema(database, kind, *found, version);
  }
  return problem;
}

QString checkSchemaForReading(QSqlDatabase& database, int version, int* readVersion) {
  // The reads take each measurement's gate and reason, which version 2 added;
  // the triggers of later versions only guard writes. Only the listing of
  // approvals reads the revocations of version 4; the uncertainties,
  // marginal marks and decision rules of version 6, the readings and the
  // engineering mark of version 7, and the work orders of version 8, are
  // read when the store has them.
  constexpr int kOldestReadable = 2;
  QString problem;
  const std::optional<int> found = storedVersion(database, database.tables(), version, &problem);
  *readVersion = found.value_or(version);
  if (found && *found < kOldestReadable) {
    return QStringLiteral(
               "its schema version %1 is older than this program reads: bring it up to "
               "date once with 'dulo517ctl results init' where it may be written")
        .arg(*found);
  }
  return problem;
}

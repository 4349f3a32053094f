#include "StoreSchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "SqlValues.h"

namespace {

// The tables a run fills keep their rows in their key's order alone
// (keyedRows): SQLite would otherwise keep a row id's tree and the key's
// index, twice the size. PostgreSQL takes the same tables without it.
// The advisory lock that schema creation takes on PostgreSQL: any number
// the database's other users do not take.
constexpr int64_t kSchemaLockKey = 517'517'001;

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

// The version kTables make; the upgrade steps below bring a store on from it.
constexpr int kFirstVersion = 1;

// One step a version, each bringing a store from the version before to its
// own, in the transaction that opens the store; a new store is made at the
// first version and goes through them all, so that new and upgraded stores
// are alike. A new step goes at the end, with the program's version.
const std::vector<std::vector<const char*>> kUpgrades = {
    // To version 2: each measurement keeps the gate its readings held open
    // (NULL for a control byte, and in runs stored before), and why it
    // failed without its readings being judged ("no signal"), else ''.
    {"ALTER TABLE measurements ADD COLUMN gate_ms INTEGER",
     "ALTER TABLE measurements ADD COLUMN reason TEXT NOT NULL DEFAULT ''"},
};

QString createSchema(QSqlDatabase& database, DatabaseKind kind) {
  QSqlQuery query(database);
  for (const Table& table : kTables) {
    const bool withoutRowId = table.keyedRows && kind == DatabaseKind::Sqlite;
    const QString statement = QLatin1String(table.statement) +
                              (withoutRowId ? QStringLiteral(" WITHOUT ROWID") : QString());
    if (!query.exec(statement)) {
      return QStringLiteral("cannot create its tables: ") + query.lastError().text();
    }
  }
  if (!runStatement(query, QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"),
                    {kFirstVersion})) {
    return QStringLiteral("cannot create its tables: ") + query.lastError().text();
  }
  return {};
}

QString upgradeSchema(QSqlDatabase& database, int found, int version) {
  if (version - kFirstVersion > static_cast<int>(kUpgrades.size())) {
    return QStringLiteral("its schema version %1 is unknown").arg(version);
  }
  QSqlQuery query(database);
  for (int from = found; from < version; ++from) {
    for (const char* statement : kUpgrades[static_cast<size_t>(from - kFirstVersion)]) {
      if (!query.exec(QLatin1String(statement))) {
        return QStringLiteral("cannot bring its tables from schema version %1 to %2: %3")
            .arg(from)
            .arg(from + 1)
            .arg(query.lastError().text());
      }
    }
  }
  if (found < version &&
      !runStatement(query, QStringLiteral("UPDATE schema_version SET version = ?"), {version})) {
    return QStringLiteral("cannot bring its tables up to date: ") + query.lastError().text();
  }
  return {};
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
    const QString problem = createSchema(database, kind);
    return problem.isEmpty() ? upgradeSchema(database, kFirstVersion, version) : problem;
  }
  if (!tables.contains(QStringLiteral("schema_version"))) {
    return QStringLiteral("it holds other tables than a results store's");
  }
  QSqlQuery query(database);
  if (!query.exec(QStringLiteral("SELECT version FROM schema_version")) || !query.next()) {
    return QStringLiteral("its schema version cannot be read: ") + query.lastError().text();
  }
  const int found = query.value(0).toInt();
  if (found > version) {
    return QStringLiteral(
               "its schema version is %1, newer than this program's %2: use the newer dulo517 "
               "that wrote it")
        .arg(found)
        .arg(version);
  }
  if (found < kFirstVersion) {
    return QStringLiteral("its schema version %1 is unknown").arg(found);
  }
  return upgradeSchema(database, found, version);
}

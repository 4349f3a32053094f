#include "StoreConnection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {

// How long an SQLite write waits for another process's to end before it
// fails; how long a PostgreSQL connection is tried.
constexpr int kBusyTimeoutMs = 30000;
constexpr int kConnectTimeoutSeconds = 5;

// SQLite's own codes for a file another connection holds.
bool isBusy(const QSqlError& error) {
  const QString code = error.nativeErrorCode();
  return code == QLatin1String("5") || code == QLatin1String("6");
}

// Turning a new file to WAL takes it whole, and SQLite gives up at once,
// without its busy timeout, while another process is doing the same: so
// several benches opening a new store together try again for as long as a
// write would wait.
bool execWhileBusy(QSqlQuery& query, const QString& statement) {
  constexpr int kRetryMs = 20;
  const QDeadlineTimer deadline(kBusyTimeoutMs);
  while (!query.exec(statement)) {
    if (!isBusy(query.lastError()) || deadline.hasExpired()) {
      return false;
    }
    QThread::msleep(kRetryMs);
  }
  return true;
}

QString connectSqlite(QSqlDatabase& database, const DatabaseAddress& address) {
  const QString folder = QFileInfo(address.sqlitePath).absolutePath();
  if (!QDir().mkpath(folder)) {
    return QStringLiteral("cannot create the folder ") + folder;
  }
  database.setDatabaseName(address.sqlitePath);
  database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!database.open()) {
    return QStringLiteral("cannot open it (%1)").arg(database.lastError().text());
  }
  // WAL lets readers go on while one process writes; FULL makes a committed
  // run survive a power cut; foreign keys are off unless each connection
  // asks.
  QSqlQuery query(database);
  for (const char* pragma :
       {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"}) {
    if (!execWhileBusy(query, QLatin1String(pragma))) {
      return QStringLiteral("cannot use it (%1)").arg(query.lastError().text());
    }
  }
  return {};
}

QString connectPostgresql(QSqlDatabase& database, const DatabaseAddress& address) {
  database.setHostName(address.host);
  if (address.port != 0) {
    database.setPort(address.port);
  }
  database.setDatabaseName(address.databaseName);
  database.setUserName(address.user);
  database.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds));
  if (!database.open()) {
    return QStringLiteral("cannot connect (%1)").arg(database.lastError().text().simplified());
  }
  return {};
}

}  // namespace

QString driverName(DatabaseKind kind) {
  return kind == DatabaseKind::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString driverPackage(DatabaseKind kind) {
  return kind == DatabaseKind::Sqlite ? QStringLiteral("libqt6sql6-sqlite")
                                      : QStringLiteral("libqt6sql6-psql");
}

QString connectStore(QSqlDatabase& database, const DatabaseAddress& address) {
  return address.kind == DatabaseKind::Sqlite ? connectSqlite(database, address)
                                              : connectPostgresql(database, address);
}

QString beginWriteStatement(DatabaseKind kind) {
  return kind == DatabaseKind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

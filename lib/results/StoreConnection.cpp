// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreConnection.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "UserFile.h"

namespace {

// How long an SQLite write waits for another process's to end before it
// fails; how long a PostgreSQL connection is tried.
constexpr int kBusyTimeoutMs = 30000;
constexpr int kConnectTimeoutSeconds = 5;

// A new store's folder and file take what the user's umask leaves of these:
// a group's shared folder (umask 002) lets the group write, and nothing is
// ever writable by all, even for root with umask 0. SQLite gives its -wal
// and -shm files the store's own mode.
constexpr mode_t kFolderMode = 0775;
constexpr mode_t kFileMode = 0664;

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

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool makeFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) {
    return true;
  }
  const QString parent = QFileInfo(folder).absolutePath();
  if (parent != folder && !makeFolder(parent)) {
    return false;
  }
  return ::mkdir(QFile::encodeName(folder).constData(), kFolderMode) == 0 || errno == EEXIST;
}

// SQLite would make the file itself, but always rw-r--r--, which a group's
// other logins cannot write to.
QString makeStoreFile(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!makeFolder(folder)) {
    const QString why = systemError();
    return QStringLiteral("cannot create the folder %1 (%2)").arg(folder, why);
  }
  const int descriptor =
      ::open(QFile::encodeName(path).constData(),
             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, kFileMode);
  if (descriptor < 0 && errno != EEXIST) {
    return QStringLiteral("cannot create it (%1)").arg(systemError());
  }
  if (descriptor >= 0) {
    ::close(descriptor);
  }
  return {};
}

// A store of WAL is read through its -shm and -wal files, which SQLite makes
// beside it when they are missing. In a folder the user may not write (an
// archive) it can read the store only when told that nobody changes it, as
// nobody can while those files are missing.
QString readOnlyOptions(const QString& path, QString* name) {
  QString options = QStringLiteral(";QSQLITE_OPEN_READONLY");
  const bool filesThere = QFileInfo::exists(path + QStringLiteral("-shm")) &&
                          QFileInfo::exists(path + QStringLiteral("-wal"));
  if (filesThere ||
      ::faccessat(AT_FDCWD, QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK,
                  AT_EACCESS) == 0) {
    *name = path;
    return options;
  }
  QUrl url = QUrl::fromLocalFile(path);
  url.setQuery(QStringLiteral("immutable=1"));
  *name = url.toString(QUrl::FullyEncoded);
  return options + QStringLiteral(";QSQLITE_OPEN_URI");
}

// Where the store's file is, or why it is not used: only a regular file
// (or nothing yet), never reached through a link of another user, nor
// through a link to nothing, which would make a file where the link's
// maker chose.
QString sqliteFile(const QString& path, FoundFile* found) {
  *found = findUserFile(path);
  if (!found->refusal.isEmpty()) {
    return QStringLiteral("cannot use it: ") + found->refusal;
  }
  if (!found->status && found->path != QFileInfo(path).absoluteFilePath()) {
    return QStringLiteral(
               "cannot use it: It is a link to %1, where there is nothing; it is not "
               "followed to make a file there.")
        .arg(found->path);
  }
  return {};
}

QString connectSqlite(QSqlDatabase& database, const DatabaseAddress& address, StoreAccess access) {
  FoundFile found;
  QString refused = sqliteFile(address.sqlitePath, &found);
  if (!refused.isEmpty()) {
    return refused;
  }
  const bool readOnly = access == StoreAccess::ReadOnly && found.status;
  if (!found.status) {
    QString why = makeStoreFile(found.path);
    if (!why.isEmpty()) {
      return why;
    }
  }
  QString name = found.path;
  QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
  if (readOnly) {
    options += readOnlyOptions(found.path, &name);
  }
  database.setDatabaseName(name);
  database.setConnectOptions(options);
  if (!database.open()) {
    return QStringLiteral("cannot open it (%1)").arg(database.lastError().text());
  }
  // The journal mode is the writers' to set.
  if (readOnly) {
    return {};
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

std::atomic<QtMessageHandler> previousHandler{nullptr};

// Qt's PostgreSQL driver says on standard error, in its own words, when it
// cannot free a prepared statement: in a transaction that failed, or on a
// connection that is gone. The store reports what failed and why in a line
// of its own; the driver's would only repeat it, raw.
void withoutDriverNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("Unable to free statement"))) {
    return;
  }
  previousHandler.load()(type, context, message);
}

void quietDriver() {
  static std::once_flag installed;
  std::call_once(installed, [] { previousHandler = qInstallMessageHandler(withoutDriverNoise); });
}

// Qt passes the options to libpq with ';' between them. TCP keepalives find
// a server that is gone while a connection idles; a writing connection's
// statements are cancelled by the server itself when they take too long.
QString postgresqlOptions(StoreAccess access) {
  QString options = QStringLiteral(
                        "connect_timeout=%1;keepalives=1;keepalives_idle=10;"
                        "keepalives_interval=5;keepalives_count=3;tcp_user_timeout=%2")
                        .arg(kConnectTimeoutSeconds)
                        .arg(std::chrono::milliseconds(kServerAnswerDeadline).count() * 3);
  if (access == StoreAccess::ReadWrite) {
    options += QStringLiteral(";options='-c statement_timeout=%1'")
                   .arg(std::chrono::milliseconds(kServerAnswerDeadline).count());
  }
  return options;
}

QString connectPostgresql(QSqlDatabase& database, const DatabaseAddress& address,
                          StoreAccess access) {
  quietDriver();
  database.setHostName(address.host);
  if (address.port != 0) {
    database.setPort(address.port);
  }
  database.setDatabaseName(address.databaseName);
  database.setUserName(address.user);
  database.setConnectOptions(postgresqlOptions(access));
  if (!database.open()) {
    return QStringLiteral("cannot connect (%1)").arg(database.lastError().text().simplified());
  }
  return {};
}

// Qt's driver hands its libpq connection out as a handle whose type is
// named "PGconn*", or by the struct's own name, "pg_conn*", as Qt 6.4 has it.
PGconn* connectionOf(const QSqlDatabase& database) {
  const QSqlDriver* driver = database.driver();
  const QVariant handle = driver != nullptr ? driver->handle() : QVariant();
  if (!handle.isValid() ||
      (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)) {
    return nullptr;
  }
  return *static_cast<PGconn* const*>(handle.constData());
}

}  // namespace

QString driverName(DatabaseKind kind) {
  return kind == DatabaseKind::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString driverPackage(DatabaseKind kind) {
  return kind == DatabaseKind::Sqlite ? QStringLiteral("libqt6sql6-sqlite")
                                      : QStringLiteral("libqt6sql6-psql");
}

QString connectStore(QSqlDatabase& database, const DatabaseAddress& address, StoreAccess access) {
  return address.kind == DatabaseKind::Sqlite ? connectSqlite(database, address, access)
                                              : connectPostgresql(database, address, access);
}

QString beginWriteStatement(DatabaseKind kind) {
  return kind == DatabaseKind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

int serverSocket(const QSqlDatabase& database) {
  PGconn* connection = connectionOf(database);
  return connection != nullptr ? PQsocket(connection) : -1;
}

bool serverLost(const QSqlDatabase& database) {
  PGconn* connection = connectionOf(database);
  return connection != nullptr && PQstatus(connection) == CONNECTION_BAD;
}

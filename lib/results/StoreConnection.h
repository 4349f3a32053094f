// A connection to a store, by the store's kind: the Qt SQL driver, what
// every connection sets before its first statement, and how a write begins.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include "DatabaseAddress.h"

// "QSQLITE" or "QPSQL".
QString driverName(DatabaseKind kind);
// The Debian package that holds the driver, for a message when it is
// missing.
QString driverPackage(DatabaseKind kind);
// Opens a connection added with driverName() and sets it up: for SQLite
// the file's folder created, WAL, full sync, foreign keys and a busy
// timeout; for PostgreSQL a connect timeout, so that an unreachable server
// never freezes anything. Empty, or why it failed.
QString connectStore(QSqlDatabase& database, const DatabaseAddress& address);
// SQLite takes the write lock at BEGIN IMMEDIATE, so that two writers never
// both read and then find they cannot write; PostgreSQL locks row by row.
QString beginWriteStatement(DatabaseKind kind);

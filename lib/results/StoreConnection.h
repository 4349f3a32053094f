// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A connection to a store, by the store's kind: the Qt SQL driver, what
// every connection sets before its first statement, and how a write begins.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <chrono>

#include "DatabaseAddress.h"
#include "StoreAccess.h"

// How long a bench waits for a PostgreSQL server's answer to one statement
// of a run's record, or of a look-up by key, before it takes the server for
// gone and spools the record: such a statement takes milliseconds on a
// line's network, and a unit in the fixture must not wait on a server that
// has hung. The server cancels a statement of a writing connection after as
// long, for the locks it would hold.
inline constexpr std::chrono::seconds kServerAnswerDeadline{5};

// "QSQLITE" or "QPSQL".
QString driverName(DatabaseKind kind);
// The Debian package that holds the driver, for a message when it is
// missing.
QString driverPackage(DatabaseKind kind);
// Opens a connection added with driverName() and sets it up. SQLite: the
// path a regular file or nothing yet, reached through no link of another
// user; its folder and file made when missing, never writable by others;
// for writing WAL, full sync, foreign keys and a busy timeout; for reading
// an existing file opened read-only. PostgreSQL: a connect timeout and TCP
// keepalives, so that an unreachable server never freezes anything. Empty,
// or why it failed.
QString connectStore(QSqlDatabase& database, const DatabaseAddress& address, StoreAccess access);
// SQLite takes the write lock at BEGIN IMMEDIATE, so that two writers never
// both read and then find they cannot write; PostgreSQL locks row by row.
QString beginWriteStatement(DatabaseKind kind);
// A PostgreSQL connection's socket, for its watch; -1 for SQLite.
int serverSocket(const QSqlDatabase& database);
// Whether a PostgreSQL connection has been lost (the server went away, or
// the watch cut it); never for SQLite.
bool serverLost(const QSqlDatabase& database);

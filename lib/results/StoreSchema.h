// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The store's tables, in SQL that SQLite and PostgreSQL both take: times as
// UTC epoch milliseconds (BIGINT), ids as lowercase UUID text, numbers as
// DOUBLE PRECISION, yes/no as 0/1.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include "DatabaseAddress.h"

// Inside a write transaction: creates the schema in an empty database, or
// checks the version of the one there and brings an older one up to date.
// Empty when the store can be used, else why not. On PostgreSQL, two benches
// starting at once take turns under an advisory lock, which the
// transaction's end lets go.
QString createOrCheckSchema(QSqlDatabase& database, DatabaseKind kind, int version);
// For reading only: checks that the store there is of this version or an
// older one that holds what the reads take, which is read as it is; its
// version goes to *readVersion.
QString checkSchemaForReading(QSqlDatabase& database, int version, int* readVersion);
// The first version whose runs keep their decision rule and reference
// accuracy, and whose measurements keep their uncertainty and marginal mark.
inline constexpr int kJudgementSchemaVersion = 6;
// The first version that keeps each reading and marks a run asked for as an
// engineering run.
inline constexpr int kReadingsSchemaVersion = 7;
// The first version that keeps each run's work order.
inline constexpr int kWorkOrderSchemaVersion = 8;

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Bound values for the store's statements: no value ever goes into a
// statement's text.
#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <optional>

// An optional number as a value or SQL NULL.
QVariant nullable(const std::optional<double>& value);
QVariant nullable(const std::optional<int64_t>& value);
std::optional<double> optionalDouble(const QVariant& value);
std::optional<int64_t> optionalInteger(const QVariant& value);

// Prepares `sql`, binds `values` to its ? in order and runs it. Text is
// never NULL: a null QString goes in as empty text.
bool runStatement(QSqlQuery& query, const QString& sql, const QVariantList& values);
// The same for a statement prepared already, as many times as it is given
// values: a statement of many rows would bind many values, which Qt's
// SQLite driver looks up by name one at a time.
bool runPrepared(QSqlQuery& query, const QVariantList& values);

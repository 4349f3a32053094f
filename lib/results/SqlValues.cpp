// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqlValues.h"

// Carries optional numbers into SQL and back: an empty one becomes a null QVariant that keeps its
// number type, and a NULL column comes back as nullopt.
QVariant nullable(const std::optional<double>& value) {
  return value ? QVariant(*value) : QVariant(QMetaType::fromType<double>());
}

QVariant nullable(const std::optional<int64_t>& value) {
  // int64_t is long on 64-bit Linux, which is ambiguous among QVariant's constructors; hence the
  // cast.
  return value ? QVariant(static_cast<qlonglong>(*value))
               : QVariant(QMetaType::fromType<qlonglong>());
}

std::optional<double> optionalDouble(const QVariant& value) {
  if (value.isNull()) {
    return std::nullopt;
  }
  return value.toDouble();
}

std::optional<int64_t> optionalInteger(const QVariant& value) {
  if (value.isNull()) {
    return std::nullopt;
  }
  return value.toLongLong();
}

bool runStatement(QSqlQuery& query, const QString& sql, const QVariantList& values) {
  // When preparing fails nothing is bound or run, and query.lastError() tells why.
  return query.prepare(sql) && runPrepared(query, values);
}

bool runPrepared(QSqlQuery& query, const QVariantList& values) {
  // Qt binds a null QString as SQL NULL; the store's text is never NULL.
  for (int at = 0; at < values.size(); ++at) {
    const QVariant& value = values[at];
    // Only text is replaced: a null number from nullable() has another type and still goes in as
    // NULL.
    const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
    query.bindValue(at, nullText ? QVariant(QStringLiteral("")) : value);
  }
  return query.exec();
}

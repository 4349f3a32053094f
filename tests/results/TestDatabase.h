// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The store a test writes: a new SQLite file in a folder of its own, or,
// when DULO517_TEST_POSTGRESQL names a PostgreSQL server (with-postgresql.sh
// starts a throwaway one and sets it), a new database there, dropped at the
// end. So the same tests hold the store to both.
#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include "DatabaseAddress.h"

class TestDatabase {
 public:
  TestDatabase() {
    const QString server = qEnvironmentVariable("DULO517_TEST_POSTGRESQL");
    if (server.isEmpty()) {
      m_address.sqlitePath = m_folder.filePath(QStringLiteral("results.sqlite"));
      return;
    }
    QString error;
    m_server = DatabaseAddress::parse(server, &error).value_or(DatabaseAddress{});
    EXPECT_EQ(m_server.kind, DatabaseKind::Postgresql) << error.toStdString();
    m_address = m_server;
    m_address.databaseName = QStringLiteral("test_") + QUuid::createUuid().toString(QUuid::Id128);
    EXPECT_TRUE(exec(m_server, QStringLiteral("CREATE DATABASE ") + m_address.databaseName));
  }

  ~TestDatabase() {
    if (isPostgresql()) {
      exec(m_server,
           QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_address.databaseName));
    }
  }

  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  bool isPostgresql() const { return m_address.kind == DatabaseKind::Postgresql; }
  const DatabaseAddress& address() const { return m_address; }
  // As a program takes it on its command line.
  QString addressText() const { return m_address.display(); }
  const QTemporaryDir& folder() const { return m_folder; }

  // One statement through a connection of its own, as another program's
  // would be.
  bool exec(const QString& sql) const { return exec(m_address, sql); }
  // Whether the store refuses the statement (a trigger, a constraint).
  bool refuses(const QString& sql) const { return !exec(m_address, sql, false); }

 private:
  static bool exec(const DatabaseAddress& address, const QString& sql, bool expectDone = true) {
    const QString name = QStringLiteral("test-database");
    bool done = false;
    {
      const bool sqlite = address.kind == DatabaseKind::Sqlite;
      QSqlDatabase database = QSqlDatabase::addDatabase(
          sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
      database.setDatabaseName(sqlite ? address.sqlitePath : address.databaseName);
      database.setHostName(address.host);
      database.setUserName(address.user);
      if (address.port != 0) {
        database.setPort(address.port);
      }
      EXPECT_TRUE(database.open()) << database.lastError().text().toStdString();
      QSqlQuery query(database);
      done = query.exec(sql);
      EXPECT_TRUE(done || !expectDone)
          << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
  }

  QTemporaryDir m_folder;
  DatabaseAddress m_server;
  DatabaseAddress m_address;
};

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the results store is. An address is given as --database, else in
// DULO517_DATABASE, else it is the default file in the user's data folder:
// $XDG_DATA_HOME/dulo517/results.sqlite, or results-simulated.sqlite for a
// simulated module, so that practice never mixes with production.
//
// A store is an SQLite file (sqlite:PATH) or a PostgreSQL database
// (postgresql://USER@HOST:PORT/DATABASE, ?host=/run/postgresql for a Unix
// socket's folder). An address never holds a password: libpq reads it from
// ~/.pgpass or the file PGPASSFILE names.
#pragma once

#include <QString>
#include <optional>

enum class DatabaseKind { Sqlite, Postgresql };

struct DatabaseAddress {
  DatabaseKind kind = DatabaseKind::Sqlite;
  // The SQLite file. Absolute once resolved.
  QString sqlitePath;
  // PostgreSQL: the host's name or address, or a Unix socket's folder
  // (starting with /); empty for libpq's default. Port 0: libpq's default.
  QString host;
  int port = 0;
  QString databaseName;
  // Empty: libpq's default, the login name.
  QString user;

  // "sqlite:PATH" or "postgresql://..."; none, with *error one line, for
  // anything else.
  static std::optional<DatabaseAddress> parse(const QString& text, QString* error);
  // The option's text when it is not empty, else DULO517_DATABASE's when it
  // is set, else the default file for a simulated or a real module. None,
  // with *error, when the text chosen is no address.
  static std::optional<DatabaseAddress> resolve(const QString& option, bool simulated,
                                                QString* error);
  // For messages: "sqlite:/home/me/.local/share/dulo517/results.sqlite",
  // "postgresql://bench@db.example.org:5432/results".
  QString display() const;
};

// Where the results store is. An address is given as --database, else in
// DULO517_DATABASE, else it is the default file in the user's data folder:
// $XDG_DATA_HOME/dulo517/results.sqlite, or results-simulated.sqlite for a
// simulated module, so that practice never mixes with production.
#pragma once

#include <QString>
#include <optional>

struct DatabaseAddress {
  // The SQLite file. Absolute once resolved.
  QString sqlitePath;

  // "sqlite:PATH"; none, with *error one line, for anything else.
  static std::optional<DatabaseAddress> parse(const QString& text, QString* error);
  // The option's text when it is not empty, else DULO517_DATABASE's when it
  // is set, else the default file for a simulated or a real module. None,
  // with *error, when the text chosen is no address.
  static std::optional<DatabaseAddress> resolve(const QString& option, bool simulated,
                                                QString* error);
  // For messages: "sqlite:/home/me/.local/share/dulo517/results.sqlite".
  QString display() const;
};

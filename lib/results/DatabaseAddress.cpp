// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kSqliteScheme = QStringLiteral("sqlite:");
const QString kExpected =
    QStringLiteral("give sqlite:PATH or postgresql://USER@HOST:PORT/DATABASE");

QString defaultPath(bool simulated) {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/dulo517";
  return folder + (simulated ? "/results-simulated.sqlite" : "/results.sqlite");
}

std::optional<DatabaseAddress> sqliteAddress(const QString& text, QString* error) {
  if (text.size() == kSqliteScheme.size()) {
    *error = QStringLiteral("'%1' names no file: %2").arg(text, kExpected);
    return std::nullopt;
  }
  DatabaseAddress address;
  address.sqlitePath = QFileInfo(text.mid(kSqliteScheme.size())).absoluteFilePath();
  return address;
}

const QString kNoPassword = QStringLiteral(
    "the database address holds a password; put it in ~/.pgpass (mode 0600) or the file "
    "PGPASSFILE names");

// USER:PASSWORD@ before the host, in any spelling: with postgresql:// or
// postgresql:/ or no scheme at all, and with a password that holds a '/'.
bool holdsUserPassword(const QString& text) {
  static const QRegularExpression scheme(QStringLiteral("^(postgres|postgresql):/*"));
  QString rest = text;
  rest.remove(scheme);
  rest = rest.left(rest.indexOf(QRegularExpression(QStringLiteral("[?#]"))));
  const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
  return at >= 0 && rest.left(at).contains(QLatin1Char(':'));
}

// password=, sslpassword= and the like, in a URL's query or libpq's
// key=value form.
bool namesAPassword(const QString& text) {
  static const QRegularExpression password(QStringLiteral("password\\s*="),
                                           QRegularExpression::CaseInsensitiveOption);
  return text.contains(password);
}

// For a message: the address up to its query, whose values may be secret
// (an unknown parameter's as much as a password's). Never its password.
QString shownAddress(const QUrl& url) {
  QUrl shown = url;
  shown.setPassword(QString());
  shown.setQuery(QString());
  shown.setFragment(QString());
  return shown.toString();
}

// The refusal of an address with a password: the address shown only when
// what is left of it holds nothing secret.
QString passwordRefused(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  const QString shown = shownAddress(url);
  const bool showable = url.isValid() && url.scheme().startsWith(QLatin1String("postgres")) &&
                        !holdsUserPassword(shown) && !namesAPassword(shown);
  return showable ? shown + QStringLiteral(": ") + kNoPassword : kNoPassword;
}

std::optional<DatabaseAddress> postgresqlAddress(const QString& text, QString* error) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) {
    *error = QStringLiteral("the database address is no URL: %1").arg(kExpected);
    return std::nullopt;
  }
  DatabaseAddress address;
  address.kind = DatabaseKind::Postgresql;
  address.host = url.host();
  address.port = url.port(0);
  address.user = url.userName();
  address.databaseName = url.path().mid(1);
  const QUrlQuery query(url);
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (name == QLatin1String("host")) {
      address.host = value;
    } else {
      *error = QStringLiteral("%1: unknown parameter '%2' (only host=FOLDER is taken)")
                   .arg(shownAddress(url), name);
      return std::nullopt;
    }
  }
  if (address.databaseName.isEmpty() || address.databaseName.contains(QLatin1Char('/'))) {
    *error = QStringLiteral("%1 names no database: %2").arg(shownAddress(url), kExpected);
    return std::nullopt;
  }
  return address;
}

}  // namespace

std::optional<DatabaseAddress> DatabaseAddress::parse(const QString& text, QString* error) {
  if (text.startsWith(kSqliteScheme)) {
    return sqliteAddress(text, error);
  }
  // A password is named, never quoted: the address goes into messages,
  // logs and the spool.
  if (holdsUserPassword(text) || namesAPassword(text)) {
    *error = passwordRefused(text);
    return std::nullopt;
  }
  if (text.startsWith(QLatin1String("postgresql://")) ||
      text.startsWith(QLatin1String("postgres://"))) {
    return postgresqlAddress(text, error);
  }
  // Up to where something secret may follow.
  const QString shown = text.left(text.indexOf(QRegularExpression(QStringLiteral("[?#@:]"))));
  *error =
      QStringLiteral("'%1%2' is not a database address: %3")
          .arg(shown, shown.size() < text.size() ? QStringLiteral("...") : QString(), kExpected);
  return std::nullopt;
}

std::optional<DatabaseAddress> DatabaseAddress::resolve(const QString& option, bool simulated,
                                                        QString* error) {
  if (!option.isEmpty()) {
    return parse(option, error);
  }
  const QString environment = qEnvironmentVariable("DULO517_DATABASE");
  if (!environment.isEmpty()) {
    auto address = parse(environment, error);
    if (!address) {
      *error = QStringLiteral("DULO517_DATABASE: ") + *error;
    }
    return address;
  }
  DatabaseAddress address;
  address.sqlitePath = defaultPath(simulated);
  return address;
}

QString DatabaseAddress::display() const {
  if (kind == DatabaseKind::Sqlite) {
    return kSqliteScheme + sqlitePath;
  }
  QUrl url;
  url.setScheme(QStringLiteral("postgresql"));
  url.setUserName(user);
  url.setPort(port == 0 ? -1 : port);
  url.setPath(QLatin1Char('/') + databaseName);
  if (host.startsWith(QLatin1Char('/'))) {
    url.setHost(QString());
    url.setQuery(QStringLiteral("host=") + host);
  } else {
    url.setHost(host);
  }
  // A URL without a host loses its "//": put it back.
  QString text = url.toString();
  if (url.host().isEmpty() && !text.startsWith(QLatin1String("postgresql://"))) {
    text.replace(0, QStringLiteral("postgresql:").size(), QStringLiteral("postgresql://"));
  }
  return text;
}

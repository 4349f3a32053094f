#include "DatabaseAddress.h"

#include <QDir>
#include <QFileInfo>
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

// The address without its password, whatever else is wrong with it.
QString withoutPassword(const QString& text) {
  QUrl url(text, QUrl::StrictMode);
  url.setPassword(QString());
  return url.isValid() ? url.toString() : QStringLiteral("(an address that is no URL)");
}

std::optional<DatabaseAddress> postgresqlAddress(const QString& text, QString* error) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) {
    *error = QStringLiteral("%1 is no address: %2").arg(withoutPassword(text), kExpected);
    return std::nullopt;
  }
  if (!url.password().isEmpty()) {
    *error = QStringLiteral(
                 "%1: an address holds no password; put it in ~/.pgpass (mode 0600) or the file "
                 "PGPASSFILE names")
                 .arg(withoutPassword(text));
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
                   .arg(url.toString(), name);
      return std::nullopt;
    }
  }
  if (address.databaseName.isEmpty() || address.databaseName.contains(QLatin1Char('/'))) {
    *error = QStringLiteral("%1 names no database: %2").arg(url.toString(), kExpected);
    return std::nullopt;
  }
  return address;
}

}  // namespace

std::optional<DatabaseAddress> DatabaseAddress::parse(const QString& text, QString* error) {
  if (text.startsWith(kSqliteScheme)) {
    return sqliteAddress(text, error);
  }
  if (text.startsWith(QLatin1String("postgresql://")) ||
      text.startsWith(QLatin1String("postgres://"))) {
    return postgresqlAddress(text, error);
  }
  *error = QStringLiteral("'%1' is not a database address: %2")
               .arg(text.contains(QLatin1Char('@')) ? withoutPassword(text) : text, kExpected);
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

#include "DatabaseAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kSqliteScheme = QStringLiteral("sqlite:");

QString defaultPath(bool simulated) {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/dulo517";
  return folder + (simulated ? "/results-simulated.sqlite" : "/results.sqlite");
}

}  // namespace

std::optional<DatabaseAddress> DatabaseAddress::parse(const QString& text, QString* error) {
  if (!text.startsWith(kSqliteScheme) || text.size() == kSqliteScheme.size()) {
    *error = QStringLiteral("'%1' is not a database address: give sqlite:PATH").arg(text);
    return std::nullopt;
  }
  DatabaseAddress address;
  address.sqlitePath = QFileInfo(text.mid(kSqliteScheme.size())).absoluteFilePath();
  return address;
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

QString DatabaseAddress::display() const { return kSqliteScheme + sqlitePath; }

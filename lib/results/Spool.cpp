#include "Spool.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <map>
#include <memory>

#include "RecordJson.h"
#include "ResultsStore.h"

namespace {

QString stateHome() {
  const QString set = qEnvironmentVariable("XDG_STATE_HOME");
  return set.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/state") : set;
}

struct Spooled {
  TestRecord record;
  DatabaseAddress address;
};

std::optional<Spooled> readSpooled(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = file.errorString();
    return std::nullopt;
  }
  const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
  const auto address =
      DatabaseAddress::parse(json.value(QLatin1String("database")).toString(), error);
  auto record = recordFromJson(json.value(QLatin1String("record")).toObject(), error);
  if (!address || !record) {
    return std::nullopt;
  }
  record->planText = json.value(QLatin1String("plan_text")).toString();
  return Spooled{*record, *address};
}

// Puts the run in the store unless it is there finished already; true when
// the store then holds it whole.
bool upload(ResultsStore& store, TestRecord record, SyncResult& result) {
  // A run tested while the store was away could not look its plan's
  // approval up: it counts as approved when it was so before the run began.
  if (!record.plan.approved) {
    const auto approval = store.approvalOf(record.plan);
    record.plan.approved = approval && approval->approvedMs <= record.startedMs;
  }
  const auto state = store.runState(record.runId);
  if (!state) {
    return false;
  }
  switch (*state) {
    case ResultsStore::RunState::Finished:
      ++result.present;
      return true;
    case ResultsStore::RunState::Incomplete:
      // Begun there before the store went away: the steps saved stay.
      if (!store.finishRun(record)) {
        return false;
      }
      break;
    case ResultsStore::RunState::Absent:
      if (!store.saveRun(record)) {
        return false;
      }
      break;
  }
  ++result.uploaded;
  return true;
}

}  // namespace

QString spoolFolder() { return stateHome() + QStringLiteral("/dulo517/spool"); }

bool spoolRecord(const QString& folder, const TestRecord& record, const DatabaseAddress& address,
                 QString* error) {
  if (!QDir().mkpath(folder)) {
    *error = QStringLiteral("cannot create the spool folder ") + folder;
    return false;
  }
  const QJsonObject json{{"database", address.display()},
                         {"plan_text", record.planText},
                         {"record", recordToJson(record)}};
  QSaveFile file(folder + QLatin1Char('/') + record.runId + QStringLiteral(".json"));
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson()) < 0 ||
      !file.commit()) {
    *error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
    return false;
  }
  return true;
}

SyncResult syncSpool(const QString& folder) {
  SyncResult result;
  // One connection a store, opened when a file first needs it; a store
  // that cannot be opened is tried once a sync.
  std::map<QString, std::unique_ptr<ResultsStore>> stores;
  std::map<QString, QString> unreachable;
  const QDir spool(folder);
  for (const QString& name : spool.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
    const QString path = spool.filePath(name);
    QString error;
    const auto spooled = readSpooled(path, &error);
    if (!spooled) {
      result.errors << QStringLiteral("%1: %2").arg(path, error);
      continue;
    }
    const QString key = spooled->address.display();
    std::unique_ptr<ResultsStore>& store = stores[key];
    if (!store && !unreachable.count(key)) {
      store = ResultsStore::open(spooled->address, &error);
      if (!store) {
        unreachable[key] = error;
      }
    }
    if (!store) {
      result.errors << QStringLiteral("%1: %2").arg(name, unreachable[key]);
      continue;
    }
    if (!upload(*store, spooled->record, result)) {
      result.errors << QStringLiteral("%1: %2").arg(name, store->lastError());
      continue;
    }
    if (!QFile::remove(path)) {
      result.errors << QStringLiteral("%1: uploaded, but the file cannot be removed").arg(path);
    }
  }
  return result;
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "RecordJson.h"
#include "ResultsStore.h"
#include "UserFile.h"

namespace {

constexpr qsizetype kKeyBytes = 32;
// The last line of a spooled file: the signature of the bytes before it.
const QByteArray kSignatureTag = QByteArrayLiteral("hmac-sha256 ");
// A file moved aside keeps its name, numbered when the name is taken there.
constexpr int kMostQuarantineNames = 1000;
// A spooled file is written under a hidden name of its own (replaceWhole)
// for milliseconds; one this old is what a writer killed half-way left,
// never a run said spooled. A writer held up longer finds its file gone and
// says the run is not spooled.
constexpr qint64 kLeftoverSeconds = 600;

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString stateHome() {
  const QString set = qEnvironmentVariable("XDG_STATE_HOME");
  return set.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/state") : set;
}

QString keyPathOf(const QString& folder) { return folder + QStringLiteral(".key"); }

QString quarantineOf(const QString& folder) { return folder + QStringLiteral("-quarantine"); }

// Why the spool does not rely on a file, empty when it may: a regular file
// of the user's own that no one else may write to.
QString distrust(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) {
    return QStringLiteral("it is not a regular file");
  }
  if (status.st_uid != ::geteuid()) {
    return QStringLiteral("it belongs to user %1").arg(status.st_uid);
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return QStringLiteral("others may write to it");
  }
  return {};
}

// The folder, open, made when it is not there yet: the user's own and only
// the user's to read or write (0700), whatever the umask. One of the user's
// made earlier with more permissions is narrowed; anything else is refused.
FileHandle openOwnFolder(const QString& path, QString* error) {
  const QByteArray name = QFile::encodeName(path);
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
    *error = QStringLiteral("%1 cannot be made: %2").arg(path, lastError());
    return {};
  }
  FileHandle folder(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  QString why;
  if (!folder.isOpen() || ::fstat(folder.get(), &status) != 0) {
    why = errno == ELOOP ? QStringLiteral("it is a link") : lastError();
  } else if (!S_ISDIR(status.st_mode)) {
    why = QStringLiteral("it is not a folder");
  } else if (status.st_uid != ::geteuid()) {
    why = QStringLiteral("it belongs to user %1").arg(status.st_uid);
  } else if ((status.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0) {
    why = lastError();
  }
  if (!why.isEmpty()) {
    *error = QStringLiteral("%1 cannot be used: %2").arg(path, why);
    return {};
  }
  return folder;
}

// Random bytes written whole under a name of their own, then linked under
// the key's name, which fails when another process made the key first: its
// key is then the one, and a key is never seen half written.
bool makeKey(const QString& path, QString* error) {
  QByteArray temporary = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
  const FileHandle file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.isOpen()) {
    *error = QStringLiteral("%1 cannot be made: %2").arg(path, lastError());
    return false;
  }
  QByteArray key(kKeyBytes, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()),
                                        kKeyBytes / qsizetype{sizeof(quint32)});
  const bool made =
      ::fchmod(file.get(), 0600) == 0 && writeAll(file.get(), key) && syncToDisk(file.get()) &&
      (::link(temporary.constData(), QFile::encodeName(path).constData()) == 0 || errno == EEXIST);
  if (!made) {
    *error = QStringLiteral("%1 cannot be made: %2").arg(path, lastError());
  }
  ::unlink(temporary.constData());
  syncFolder(QFileInfo(path).absolutePath());
  return made;
}

// The key the spool signs its files with, made on first use. Only the user
// may read it: anyone else who could would sign what they liked.
std::optional<QByteArray> spoolKey(const QString& path, QString* error) {
  OpenedFile file = openRegularFile(path, O_RDONLY);
  if (!file.handle.isOpen() && file.refusal.isEmpty() && errno == ENOENT) {
    if (!makeKey(path, error)) {
      return std::nullopt;
    }
    file = openRegularFile(path, O_RDONLY);
  }
  QString why = file.refusal;
  std::optional<QByteArray> key;
  if (!file.handle.isOpen()) {
    why = why.isEmpty() ? (errno == ELOOP ? QStringLiteral("it is a link") : lastError()) : why;
  } else if (file.status.st_uid != ::geteuid()) {
    why = QStringLiteral("it belongs to user %1").arg(file.status.st_uid);
  } else if ((file.status.st_mode & 077) != 0) {
    why = QStringLiteral("others may read or write it");
  } else if (key = readWhole(file.handle.get(), kKeyBytes); !key || key->size() != kKeyBytes) {
    why = QStringLiteral("it is no key of %1 bytes").arg(kKeyBytes);
  }
  if (!why.isEmpty()) {
    *error = QStringLiteral("the spool's key %1 cannot be used: %2").arg(path, why);
    return std::nullopt;
  }
  return key;
}

QByteArray signatureLine(const QByteArray& body, const QByteArray& key) {
  return kSignatureTag +
         QMessageAuthenticationCode::hash(body, key, QCryptographicHash::Sha256).toHex() + '\n';
}

// The document of a file this program spooled, signed with its key; none,
// with *why, for any other.
std::optional<QByteArray> signedDocument(const QByteArray& bytes, const QByteArray& key,
                                         QString* why) {
  const qsizetype lastLine = bytes.size() < 2 ? 0 : bytes.lastIndexOf('\n', bytes.size() - 2) + 1;
  const QByteArray body = bytes.left(lastLine);
  if (lastLine == 0 || !bytes.endsWith('\n') || !bytes.mid(lastLine).startsWith(kSignatureTag)) {
    *why = QStringLiteral("it is not signed (an earlier version's, or not this program's)");
    return std::nullopt;
  }
  if (bytes.mid(lastLine) != signatureLine(body, key)) {
    *why = QStringLiteral("its signature does not match: not this program's, or changed since");
    return std::nullopt;
  }
  return body;
}

struct Spooled {
  TestRecord record;
  DatabaseAddress address;
};

std::optional<Spooled> parseSpooled(const QByteArray& document, QString* error) {
  QJsonParseError parse{};
  const QJsonObject json = QJsonDocument::fromJson(document, &parse).object();
  if (parse.error != QJsonParseError::NoError) {
    *error = QStringLiteral("it is no test record: %1").arg(parse.errorString());
    return std::nullopt;
  }
  const auto address =
      DatabaseAddress::parse(json.value(QLatin1String("database")).toString(), error);
  auto record = recordFromJson(json.value(QLatin1String("record")).toObject(), error);
  if (!address || !record) {
    return std::nullopt;
  }
  record->planText = json.value(QLatin1String("plan_text")).toString();
  return Spooled{*record, *address};
}

std::optional<QByteArray> readBack(const QString& path) {
  const OpenedFile file = openRegularFile(path, O_RDONLY);
  return file.handle.isOpen() ? readWhole(file.handle.get(), kMostSpoolFileBytes) : std::nullopt;
}

// Puts the run in the store unless it is there finished already. False,
// with *error, when the store does not then hold it whole.
bool upload(ResultsStore& store, TestRecord record, SyncResult& result, QString* error) {
  // A run tested while the store was away could not look its plan's
  // approval up: it counts as approved when it was so before the run began.
  if (!record.plan.approved) {
    const auto approval = store.approvalOf(record.plan);
    record.plan.approved = approval && approval->approvedMs <= record.startedMs &&
                           !(approval->revoked && approval->revoked->revokedMs <= record.startedMs);
  }
  const auto state = store.runState(record.runId);
  if (!state) {
    *error = store.lastError();
    return false;
  }
  if (*state == ResultsStore::RunState::Finished) {
    ++result.present;
    return true;
  }
  // One begun there before the store went away keeps the steps saved.
  if (*state == ResultsStore::RunState::Incomplete ? store.finishRun(record)
                                                   : store.saveRun(record)) {
    ++result.uploaded;
    return true;
  }
  *error = store.lastError();
  // Another bench may have stored it meanwhile (a duplicate key): what
  // counts is whether the store holds it now.
  if (store.runState(record.runId) == ResultsStore::RunState::Finished) {
    ++result.present;
    return true;
  }
  return false;
}

// One sync of one spool folder, open and found the user's own, to one
// store, opened when a file first needs it.
class SpoolSync {
 public:
  SpoolSync(const QString& folder, FileHandle handle, QByteArray key, DatabaseAddress target,
            const std::atomic<bool>* stop)
      : m_path(folder),
        m_folder(std::move(handle)),
        m_key(std::move(key)),
        m_target(std::move(target)),
        m_stop(stop) {}

  void syncFile(const QString& name) {
    FileHandle file;
    const std::optional<QByteArray> bytes = readTrusted(name, file);
    if (!bytes) {
      return;
    }
    QString why;
    const std::optional<QByteArray> document = signedDocument(*bytes, m_key, &why);
    const std::optional<Spooled> spooled = document ? parseSpooled(*document, &why) : std::nullopt;
    if (!spooled) {
      quarantine(name, why);
      return;
    }
    const QString meantFor = spooled->address.display();
    if (meantFor != m_target.display()) {
      leave(name, QStringLiteral("meant for %1, not for the store in use: a sync with "
                                 "--database %1 uploads it")
                      .arg(meantFor));
      return;
    }
    ResultsStore* store = openStore(&why);
    if (!store || !upload(*store, spooled->record, m_result, &why)) {
      leave(name, why);
      return;
    }
    if (::unlinkat(m_folder.get(), QFile::encodeName(name).constData(), 0) != 0 &&
        errno != ENOENT) {
      leave(name, QStringLiteral("uploaded, but the file cannot be removed: ") + lastError());
    }
  }

  // Removes what writers killed half-way left behind.
  void sweepLeftovers() {
    const qint64 before = QDateTime::currentSecsSinceEpoch() - kLeftoverSeconds;
    const QStringList names = QDir(m_path).entryList({QStringLiteral(".*.json.??????")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
      const QByteArray local = QFile::encodeName(name);
      struct stat status {};
      if (::fstatat(m_folder.get(), local.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          distrust(status).isEmpty() && status.st_mtime < before) {
        ::unlinkat(m_folder.get(), local.constData(), 0);
      }
    }
  }

  const SyncResult& result() const { return m_result; }

 private:
  // The file's bytes when the spool may read them: a regular file of the
  // user's own, no link, of a size a record may have, and no other sync's
  // to upload. `file` holds its lock while this sync uploads it. None when
  // the file is moved aside, left, or another sync's.
  std::optional<QByteArray> readTrusted(const QString& name, FileHandle& file) {
    file = FileHandle(::openat(m_folder.get(), QFile::encodeName(name).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0) {
      // A name gone meanwhile is another sync's to count.
      if (errno == ELOOP) {
        quarantine(name, QStringLiteral("it is a link"));
      } else if (errno != ENOENT) {
        leave(name, lastError());
      }
      return std::nullopt;
    }
    QString why = distrust(status);
    if (why.isEmpty() && status.st_size > kMostSpoolFileBytes) {
      why = QStringLiteral("it holds %1 bytes, more than a spooled record may").arg(status.st_size);
    }
    if (!why.isEmpty()) {
      quarantine(name, why);
      return std::nullopt;
    }
    // Another sync holds the lock while it uploads the file, which has no
    // name left once it has.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        leave(name, lastError());
      }
      return std::nullopt;
    }
    if (::fstat(file.get(), &status) != 0 || status.st_nlink == 0) {
      return std::nullopt;
    }
    std::optional<QByteArray> bytes = readWhole(file.get(), kMostSpoolFileBytes);
    if (!bytes) {
      leave(name, lastError());
    }
    return bytes;
  }

  void leave(const QString& name, const QString& why) {
    m_result.left << QStringLiteral("%1/%2: %3").arg(m_path, name, why);
  }

  void quarantine(const QString& name, const QString& why) {
    const QString aside = quarantineOf(m_path);
    QString error;
    const FileHandle folder = openOwnFolder(aside, &error);
    const std::optional<QString> placed =
        folder.isOpen() ? moveAside(name, folder.get(), &error) : std::nullopt;
    if (!placed) {
      leave(name, QStringLiteral("%1; it cannot be moved aside: %2").arg(why, error));
    } else if (!placed->isEmpty()) {
      m_result.quarantined
          << QStringLiteral("%1/%2: %3; moved to %4/%5").arg(m_path, name, why, aside, *placed);
    }
  }

  // The name the file has now in the quarantine folder; empty when another
  // sync moved it first; none, with *error, when it cannot be moved.
  std::optional<QString> moveAside(const QString& name, int aside, QString* error) {
    const QByteArray from = QFile::encodeName(name);
    for (int taken = 0; taken < kMostQuarantineNames; ++taken) {
      const QString placed = taken == 0 ? name : QStringLiteral("%1.%2").arg(name).arg(taken);
      if (::renameat2(m_folder.get(), from.constData(), aside,
                      QFile::encodeName(placed).constData(), RENAME_NOREPLACE) == 0) {
        return placed;
      }
      if (errno == ENOENT) {
        return QString();
      }
      if (errno != EEXIST) {
        *error = lastError();
        return std::nullopt;
      }
    }
    *error = QStringLiteral("%1 names are taken there").arg(kMostQuarantineNames);
    return std::nullopt;
  }

  ResultsStore* openStore(QString* error) {
    if (!m_store && m_storeError.isEmpty()) {
      m_store =
          ResultsStore::open(m_target, &m_storeError, nullptr, {StoreAccess::ReadWrite, m_stop});
    }
    *error = m_storeError;
    return m_store.get();
  }

  QString m_path;
  FileHandle m_folder;
  QByteArray m_key;
  DatabaseAddress m_target;
  const std::atomic<bool>* m_stop;
  std::unique_ptr<ResultsStore> m_store;
  // Why the store cannot be opened: it is tried once a sync.
  QString m_storeError;
  SyncResult m_result;
};

}  // namespace

QString spoolFolder() { return stateHome() + QStringLiteral("/dulo517/spool"); }

QByteArray spoolDocument(const TestRecord& record, const DatabaseAddress& address) {
  const QJsonObject json{{"database", address.display()},
                         {"plan_text", record.planText},
                         {"record", recordToJson(record)}};
  return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

bool spoolRecord(const QString& folder, const TestRecord& record, const DatabaseAddress& address,
                 QString* error) {
  const QString path = folder + QLatin1Char('/') + record.runId + QStringLiteral(".json");
  const auto fail = [&](const QString& why) {
    *error = QStringLiteral("cannot spool run %1 to %2: %3").arg(record.runId, path, why);
    return false;
  };
  QString why;
  const FileHandle own = openOwnFolder(folder, &why);
  if (!own.isOpen()) {
    return fail(why);
  }
  const std::optional<QByteArray> key = spoolKey(keyPathOf(folder), &why);
  if (!key) {
    return fail(why);
  }
  const QByteArray body = spoolDocument(record, address) + '\n';
  const QByteArray bytes = body + signatureLine(body, *key);
  if (bytes.size() > kMostSpoolFileBytes) {
    return fail(
        QStringLiteral("its %1 bytes are more than a spooled file may hold").arg(bytes.size()));
  }
  if (!replaceWhole(path, 0600, bytes, &why)) {
    return fail(why);
  }
  // What the file system gives back is what a sync will read.
  if (readBack(path) != bytes) {
    return fail(QStringLiteral("it reads back otherwise than it was written"));
  }
  return true;
}

SyncResult syncSpool(const QString& folder, const DatabaseAddress& store,
                     const std::atomic<bool>* stop) {
  struct stat status {};
  // Nothing spooled yet: nothing is made.
  if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 && errno == ENOENT) {
    return {};
  }
  QString error;
  FileHandle own = openOwnFolder(folder, &error);
  const std::optional<QByteArray> key =
      own.isOpen() ? spoolKey(keyPathOf(folder), &error) : std::nullopt;
  if (!key) {
    SyncResult result;
    result.left << error;
    return result;
  }
  SpoolSync sync(folder, std::move(own), *key, store, stop);
  sync.sweepLeftovers();
  const QStringList names =
      QDir(folder).entryList({QStringLiteral("*.json")},
                             QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : names) {
    sync.syncFile(name);
  }
  return sync.result();
}

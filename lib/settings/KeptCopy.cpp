// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <vector>

#include "UserFile.h"

namespace {

// The copy's first line, "<device> <inode>\n", comes on top of the content.
constexpr qsizetype kMostIdentityBytes = 64;

// A place a copy may wait in, and the names it has there: the unfinished
// one is renamed to the finished one once whole, so that a copy that is
// there is a whole one.
struct Place {
  QString folder;
  QString finished;
  QString unfinished;
  // A folder that holds nothing but the user's copies, made for them.
  bool ownFolder = false;
};

struct OpenedFolder {
  FileHandle handle;
  // Why it is not used, for the user; empty when it is, or is not there.
  QString refusal;
};

QString absoluteFromEnvironment(const char* variable) {
  QString fromEnvironment = qEnvironmentVariable(variable);
  // The XDG rule: a relative path is ignored.
  return QDir::isAbsolutePath(fromEnvironment) ? fromEnvironment : QString();
}

QString stateHome() {
  const QString fromEnvironment = absoluteFromEnvironment("XDG_STATE_HOME");
  return fromEnvironment.isEmpty() ? QDir::home().filePath(QStringLiteral(".local/state"))
                                   : fromEnvironment;
}

// /var/tmp rather than /tmp: a copy must outlive the power failure it is for.
QString temporaryHome() {
  const QString fromEnvironment = absoluteFromEnvironment("TMPDIR");
  return fromEnvironment.isEmpty() ? QStringLiteral("/var/tmp") : fromEnvironment;
}

// Beside the file, a hidden name no user picks by accident; elsewhere one
// copy per file, named after its path.
std::vector<Place> placesFor(const QString& path) {
  const QFileInfo file(path);
  const QString beside = '.' + file.fileName() + QStringLiteral(".dulo517-old");
  const QString digest = QString::fromLatin1(
      QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256).toHex());
  return {{file.path(), beside, beside + QStringLiteral("-unfinished"), false},
          {keptCopyFolder(), digest + ".old", digest + ".new", true},
          {privateCopyFolder(), digest + ".old", digest + ".new", true}};
}

// The copy's first line: the file it was taken of, since the path may have
// been given another file meanwhile.
QByteArray identity(const struct stat& status) {
  return QByteArray::number(static_cast<qulonglong>(status.st_dev)) + ' ' +
         QByteArray::number(static_cast<qulonglong>(status.st_ino)) + '\n';
}

bool mayAddFilesTo(const QString& folder) {
  return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// A folder of the user's own is made private; one that is there already must
// be the user's and closed to others, lest another user plant a copy in it.
OpenedFolder openFolder(const Place& place, bool create) {
  const QByteArray name = QFile::encodeName(place.folder);
  if (create && place.ownFolder && QDir().mkpath(QFileInfo(place.folder).path())) {
    ::mkdir(name.constData(), 0700);
  }
  const int noFollow = place.ownFolder ? O_NOFOLLOW : 0;
  OpenedFolder folder{
      FileHandle(::open(name.constData(), O_RDONLY | O_DIRECTORY | noFollow | O_CLOEXEC)), {}};
  struct stat status {};
  const bool missing = !folder.handle.isOpen() && errno == ENOENT;
  if (place.ownFolder && !missing &&
      (!folder.handle.isOpen() || ::fstat(folder.handle.get(), &status) != 0 ||
       !isUsersOwn(status))) {
    folder.handle = FileHandle();
    folder.refusal = QStringLiteral(
                         "The folder %1 is not the user's own, or others may write to "
                         "it: a copy of its old content there was ignored.")
                         .arg(place.folder);
  }
  return folder;
}

std::optional<struct stat> entryStatus(int folder, const QString& name) {
  struct stat status {};
  if (::fstatat(folder, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return status;
}

bool isOwnFile(const struct stat& status) { return S_ISREG(status.st_mode) && isUsersOwn(status); }

// Only the user's own file is removed; true when nothing is left there.
bool removeOwnFile(int folder, const QString& name) {
  const std::optional<struct stat> status = entryStatus(folder, name);
  return !status ||
         (isOwnFile(*status) && ::unlinkat(folder, QFile::encodeName(name).constData(), 0) == 0);
}

bool keepIn(const Place& place, const QByteArray& content) {
  if (!place.ownFolder && !mayAddFilesTo(place.folder)) {
    return false;
  }
  const OpenedFolder folder = openFolder(place, true);
  if (!folder.handle.isOpen()) {
    return false;
  }
  const int handle = folder.handle.get();
  // Names another user's file has already are left alone, and this place too.
  const std::optional<struct stat> finished = entryStatus(handle, place.finished);
  if ((finished && !isOwnFile(*finished)) || !removeOwnFile(handle, place.unfinished)) {
    return false;
  }
  const QByteArray unfinished = QFile::encodeName(place.unfinished);
  const FileHandle copy(::openat(handle, unfinished.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!copy.isOpen()) {
    return false;
  }
  if (overwriteWhole(copy.get(), content) &&
      ::renameat(handle, unfinished.constData(), handle,
                 QFile::encodeName(place.finished).constData()) == 0 &&
      syncToDisk(handle)) {
    return true;
  }
  ::unlinkat(handle, unfinished.constData(), 0);
  return false;
}

bool isThere(const QString& path) {
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// The finished copy in one place, put back when it is the user's own and of
// this file.
PutBack putBackFrom(const Place& place, int descriptor, const struct stat& status) {
  const OpenedFolder folder = openFolder(place, false);
  if (!folder.handle.isOpen()) {
    return {true, folder.refusal};
  }
  const int handle = folder.handle.get();
  // An unfinished copy was never relied on: the file was not yet touched.
  removeOwnFile(handle, place.unfinished);
  const QByteArray name = QFile::encodeName(place.finished);
  const FileHandle copy(
      ::openat(handle, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!copy.isOpen() && errno == ENOENT) {
    return {};
  }
  // A link, another user's file that cannot be opened, a file with other
  // names: none of them is a copy this program made.
  struct stat copyStatus {};
  if (!copy.isOpen() || ::fstat(copy.get(), &copyStatus) != 0 || !isOwnFile(copyStatus) ||
      copyStatus.st_nlink != 1) {
    return {true, QStringLiteral("A copy of its old content, %1, is not the user's own, or others "
                                 "may write to it: it was ignored.")
                      .arg(QDir(place.folder).filePath(place.finished))};
  }
  const std::optional<QByteArray> content =
      readWhole(copy.get(), kMostUserFileBytes + kMostIdentityBytes);
  const QByteArray file = identity(status);
  if (!content ||
      (content->startsWith(file) && !overwriteWhole(descriptor, content->sliced(file.size())))) {
    return {false, {}};
  }
  ::unlinkat(handle, name.constData(), 0);
  return {};
}

}  // namespace

QString keptCopyFolder() { return QDir(stateHome()).filePath(QStringLiteral("dulo517")); }

QString privateCopyFolder() {
  return QDir(temporaryHome()).filePath(QStringLiteral("dulo517-%1").arg(::geteuid()));
}

KeptCopy keepOldCopy(const QString& path, const struct stat& status, const QByteArray& old) {
  const QByteArray content = identity(status) + old;
  for (const Place& place : placesFor(path)) {
    if (keepIn(place, content)) {
      return {QDir(place.folder).filePath(place.finished), {}};
    }
  }
  return {{},
          QStringLiteral("Its old content could not be kept while it is written in place: not "
                         "in its own folder, nor in %1, nor in %2.")
              .arg(keptCopyFolder(), privateCopyFolder())};
}

void dropOldCopy(const KeptCopy& copy) { ::unlink(QFile::encodeName(copy.path).constData()); }

bool hasOldCopy(const QString& path) {
  for (const Place& place : placesFor(path)) {
    const QDir folder(place.folder);
    if (isThere(folder.filePath(place.finished)) || isThere(folder.filePath(place.unfinished))) {
      return true;
    }
  }
  return false;
}

PutBack putBackOldCopy(const QString& path, int descriptor, const struct stat& status) {
  PutBack result;
  for (const Place& place : placesFor(path)) {
    const QDir folder(place.folder);
    if (!isThere(folder.filePath(place.finished)) && !isThere(folder.filePath(place.unfinished))) {
      continue;
    }
    const PutBack one = putBackFrom(place, descriptor, status);
    result.done = result.done && one.done;
    if (!one.notice.isEmpty()) {
      result.notice = one.notice;
    }
  }
  return result;
}

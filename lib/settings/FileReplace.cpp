// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileReplace.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>

#include "KeptCopy.h"
#include "UserFile.h"

namespace {

// A dot, the file's name and a mark of the tester's own with twelve letters
// or digits: a hidden name no user picks by accident, so that removing what
// earlier writes left never touches a file of the user's.
const QString kCopyMark = QStringLiteral(".dulo517-saving-");
constexpr qsizetype kSuffixLength = 12;
const QString kSuffixCharacters =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
constexpr int kMostNameTries = 100;

const QString kReadWithoutLock =
    QStringLiteral("Another program holds a lock on it: it was read without waiting for that.");

enum class CopyOutcome { Renamed, Failed, NotPossible };

struct CopyResult {
  CopyOutcome outcome = CopyOutcome::NotPossible;
  // Why it failed, for the user.
  QString reason;
};

// A new file beside the one it replaces.
struct NewCopy {
  FileHandle handle;
  QString path;
};

QString randomSuffix() {
  QString suffix;
  for (qsizetype i = 0; i < kSuffixLength; ++i) {
    suffix += kSuffixCharacters[QRandomGenerator::global()->bounded(kSuffixCharacters.size())];
  }
  return suffix;
}

bool isAsciiLetterOrDigit(QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }

QString copyPrefix(const QString& fileName) { return '.' + fileName + kCopyMark; }

bool isCopyName(const QString& entry, const QString& fileName) {
  const QString prefix = copyPrefix(fileName);
  return entry.size() == prefix.size() + kSuffixLength && entry.startsWith(prefix) &&
         std::all_of(entry.end() - kSuffixLength, entry.end(), isAsciiLetterOrDigit);
}

// A writer holds its copy locked until it is renamed: one that can be locked
// is left over from a writer that is gone. Only the user's own is removed.
void removeIfLeftOver(const QString& copy) {
  const OpenedFile file = openRegularFile(copy, O_RDONLY);
  struct stat now {};
  if (file.handle.isOpen() && file.status.st_uid == ::geteuid() &&
      ::flock(file.handle.get(), LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(QFile::encodeName(copy).constData(), &now) == 0 && now.st_dev == file.status.st_dev &&
      now.st_ino == file.status.st_ino) {
    ::unlink(QFile::encodeName(copy).constData());
  }
}

void removeLeftoverCopies(const QString& path) {
  const QFileInfo file(path);
  const QDir folder = file.dir();
  for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (isCopyName(entry, file.fileName())) {
      removeIfLeftOver(folder.filePath(entry));
    }
  }
}

NewCopy createLockedCopy(const QString& path) {
  for (int attempt = 0; attempt < kMostNameTries; ++attempt) {
    const QFileInfo file(path);
    NewCopy copy{FileHandle(), file.dir().filePath(copyPrefix(file.fileName()) + randomSuffix())};
    copy.handle = FileHandle(::open(QFile::encodeName(copy.path).constData(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!copy.handle.isOpen() && errno != EEXIST) {
      return {};
    }
    // Between the open and the lock another writer may have taken it for a
    // leftover and removed it.
    struct stat status {};
    if (copy.handle.isOpen() && lockWithin(copy.handle.get(), LOCK_EX) &&
        ::fstat(copy.handle.get(), &status) == 0 && status.st_nlink > 0) {
      return copy;
    }
  }
  return {};
}

// Only root may give a file away.
bool takeOwner(int handle, const struct stat& old) {
  struct stat copy {};
  if (::fstat(handle, &copy) != 0) {
    return false;
  }
  if (copy.st_uid == old.st_uid && copy.st_gid == old.st_gid) {
    return true;
  }
  const uid_t owner = copy.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
  return ::fchown(handle, owner, old.st_gid) == 0;
}

// Who may read and write the file stays as it was: owner, group, mode, ACL
// and the extended attributes that go with it.
bool takeAccess(const NewCopy& copy, const QString& path, const OpenedFile& old) {
  const QByteArray from = QFile::encodeName(path);
  const QByteArray to = QFile::encodeName(copy.path);
  const int oldHandle = old.handle.get();
  const int copyHandle = copy.handle.get();
  return takeOwner(copyHandle, old.status) &&
         perm_copy_fd(from.constData(), oldHandle, to.constData(), copyHandle, nullptr) == 0 &&
         attr_copy_fd(from.constData(), oldHandle, to.constData(), copyHandle, nullptr, nullptr) ==
             0;
}

// old is the file it replaces, or none for a new file.
CopyResult replaceByCopy(const QString& path, const QByteArray& bytes, const OpenedFile* old) {
  removeLeftoverCopies(path);
  const NewCopy copy = createLockedCopy(path);
  if (!copy.handle.isOpen()) {
    return {};
  }
  const QByteArray copyName = QFile::encodeName(copy.path);
  if (old && !takeAccess(copy, path, *old)) {
    ::unlink(copyName.constData());
    return {};
  }
  if (!overwriteWhole(copy.handle.get(), bytes) ||
      ::rename(copyName.constData(), QFile::encodeName(path).constData()) != 0) {
    const int error = errno;
    ::unlink(copyName.constData());
    return {CopyOutcome::Failed, systemReason(error)};
  }
  // The new content is in place; this only hastens it to disk.
  syncFolder(QFileInfo(path).path());
  return {CopyOutcome::Renamed, {}};
}

// In place the old content is overwritten, not cut off first. The copy in
// the state folder lets the next start undo a write cut short; a write that
// fails puts the old content back at once.
FileWrite writeInPlace(const QString& path, const QByteArray& bytes) {
  const OpenedFile file = openRegularFile(path, O_RDWR);
  if (!file.handle.isOpen()) {
    return {false, file.refusal};
  }
  const int handle = file.handle.get();
  // One write in place at a time, and the last one that was cut short undone
  // first, lest its half-written content be taken for the old one.
  if (!lockWithin(handle, LOCK_EX)) {
    return {false, heldLockReason()};
  }
  if (!putBackOldCopy(path, handle, file.status).done) {
    return {};
  }
  const std::optional<QByteArray> old = readWhole(handle);
  if (!old) {
    return {};
  }
  const KeptCopy kept = keepOldCopy(path, file.status, *old);
  if (kept.path.isEmpty()) {
    return {false, kept.reason};
  }
  if (overwriteWhole(handle, bytes)) {
    dropOldCopy(kept);
    return {true, {}};
  }
  const QString reason = systemReason(errno);
  // Otherwise the copy stays for the next start to put back.
  if (overwriteWhole(handle, *old)) {
    dropOldCopy(kept);
  }
  return {false, reason};
}

// access() rather than the mode bits: it knows root, read-only mounts and
// immutable files.
bool mayWrite(const QString& path) {
  return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// What the user should know about it; empty when nothing.
QString putBackInterruptedWrite(const QString& path) {
  if (!hasOldCopy(path)) {
    return {};
  }
  const OpenedFile file = openRegularFile(path, O_RDWR);
  if (!file.handle.isOpen()) {
    return {};
  }
  if (!lockWithin(file.handle.get(), LOCK_EX)) {
    return kReadWithoutLock;
  }
  return putBackOldCopy(path, file.handle.get(), file.status).notice;
}

FileRead unreadable(const QString& reason) {
  FileRead file;
  file.state = FileRead::State::Unreadable;
  file.reason = reason;
  return file;
}

QString tooLarge() {
  return QStringLiteral("It is larger than %1 MiB, far more than a settings file holds.")
      .arg(kMostUserFileBytes >> 20);
}

FileRead readThroughLinks(const QString& path, bool undoCutShortWrite) {
  const FoundFile found = findUserFile(path);
  if (!found.refusal.isEmpty()) {
    return unreadable(found.refusal);
  }
  if (!found.status) {
    return {};
  }
  QString notice = undoCutShortWrite ? putBackInterruptedWrite(found.path) : QString();
  const OpenedFile file = openRegularFile(found.path, O_RDONLY);
  if (!file.handle.isOpen()) {
    return unreadable(file.refusal);
  }
  // Kept as it is, and not read at all: a huge or sparse file would only
  // hold the program and its memory.
  if (file.status.st_size > kMostUserFileBytes) {
    return unreadable(tooLarge());
  }
  // Not while another tester writes it in place, if it can be helped.
  const bool locked = lockWithin(file.handle.get(), LOCK_SH);
  if (!locked) {
    notice = kReadWithoutLock;
  }
  const std::optional<QByteArray> bytes = readWhole(file.handle.get());
  if (!bytes) {
    return unreadable({});
  }
  return {FileRead::State::Read, *bytes, {}, notice, !locked};
}

}  // namespace

QString heldLockReason() { return QStringLiteral("Another program holds a lock on it."); }

FileRead readUserFile(const QString& path) { return readThroughLinks(path, true); }

FileRead readFileAsIs(const QString& path) { return readThroughLinks(path, false); }

FileWrite replaceFile(const QString& path, const QByteArray& bytes) {
  const FoundFile found = findUserFile(path);
  if (!found.refusal.isEmpty()) {
    return {false, found.refusal};
  }
  if (!found.status) {
    const CopyResult created = replaceByCopy(found.path, bytes, nullptr);
    return {created.outcome == CopyOutcome::Renamed, created.reason};
  }
  const OpenedFile old = openRegularFile(found.path, O_RDONLY);
  if (!old.handle.isOpen() || !mayWrite(found.path)) {
    return {false, old.refusal};
  }
  // A new file renamed over one of several names would part it from the
  // others: the user's other names would keep the old content.
  if (old.status.st_nlink > 1) {
    return writeInPlace(found.path, bytes);
  }
  const CopyResult replaced = replaceByCopy(found.path, bytes, &old);
  if (replaced.outcome != CopyOutcome::NotPossible) {
    return {replaced.outcome == CopyOutcome::Renamed, replaced.reason};
  }
  return writeInPlace(found.path, bytes);
}

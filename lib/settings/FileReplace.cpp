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

// The file's name, a dot and six letters or digits, as QSaveFile named them,
// so that its leftovers are cleared too.
constexpr qsizetype kSuffixLength = 6;
const QString kSuffixCharacters =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
constexpr int kMostNameTries = 100;

enum class CopyOutcome { Renamed, Failed, NotPossible };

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

bool isCopyName(const QString& entry, const QString& fileName) {
  return entry.size() == fileName.size() + 1 + kSuffixLength && entry.startsWith(fileName + '.') &&
         std::all_of(entry.end() - kSuffixLength, entry.end(), isAsciiLetterOrDigit);
}

// A writer holds its copy locked until it is renamed: one that can be locked
// is left over from a writer that is gone.
void removeIfLeftOver(const QString& copy) {
  const OpenedFile file = openRegularFile(copy, O_RDONLY);
  struct stat now {};
  if (file.handle.isOpen() && ::flock(file.handle.get(), LOCK_EX | LOCK_NB) == 0 &&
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
    NewCopy copy{FileHandle(), path + '.' + randomSuffix()};
    copy.handle = FileHandle(::open(QFile::encodeName(copy.path).constData(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!copy.handle.isOpen() && errno != EEXIST) {
      return {};
    }
    // Between the open and the lock another writer may have taken it for a
    // leftover and removed it.
    struct stat status {};
    if (copy.handle.isOpen() && ::flock(copy.handle.get(), LOCK_EX) == 0 &&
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
CopyOutcome replaceByCopy(const QString& path, const QByteArray& bytes, const OpenedFile* old) {
  removeLeftoverCopies(path);
  const NewCopy copy = createLockedCopy(path);
  if (!copy.handle.isOpen()) {
    return CopyOutcome::NotPossible;
  }
  const QByteArray copyName = QFile::encodeName(copy.path);
  if (old && !takeAccess(copy, path, *old)) {
    ::unlink(copyName.constData());
    return CopyOutcome::NotPossible;
  }
  if (!overwriteWhole(copy.handle.get(), bytes) ||
      ::rename(copyName.constData(), QFile::encodeName(path).constData()) != 0) {
    ::unlink(copyName.constData());
    return CopyOutcome::Failed;
  }
  // The new content is in place; this only hastens it to disk.
  syncFolder(QFileInfo(path).path());
  return CopyOutcome::Renamed;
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
  if (::flock(handle, LOCK_EX) != 0 || !putBackOldCopy(path, handle, file.status)) {
    return {};
  }
  const std::optional<QByteArray> old = readWhole(handle);
  if (!old) {
    return {};
  }
  if (!keepOldCopy(path, file.status, *old)) {
    return {false, "Its old content could not be kept in " + keptCopyFolder() +
                       " while it is written in place."};
  }
  if (overwriteWhole(handle, bytes)) {
    dropOldCopy(path);
    return {true, {}};
  }
  // Otherwise the copy stays for the next start to put back.
  if (overwriteWhole(handle, *old)) {
    dropOldCopy(path);
  }
  return {};
}

// access() rather than the mode bits: it knows root, read-only mounts and
// immutable files.
bool mayWrite(const QString& path) {
  return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

void putBackInterruptedWrite(const QString& path) {
  if (!hasOldCopy(path)) {
    return;
  }
  const OpenedFile file = openRegularFile(path, O_RDWR);
  if (file.handle.isOpen() && ::flock(file.handle.get(), LOCK_EX) == 0) {
    putBackOldCopy(path, file.handle.get(), file.status);
  }
}

}  // namespace

FileRead readUserFile(const QString& path) {
  const FoundFile found = findUserFile(path);
  if (!found.refusal.isEmpty()) {
    return {FileRead::State::Unreadable, {}, found.refusal};
  }
  if (!found.status) {
    return {};
  }
  putBackInterruptedWrite(found.path);
  const OpenedFile file = openRegularFile(found.path, O_RDONLY);
  // Not while another tester writes it in place.
  const bool readable = file.handle.isOpen() && ::flock(file.handle.get(), LOCK_SH) == 0;
  const std::optional<QByteArray> bytes = readable ? readWhole(file.handle.get()) : std::nullopt;
  if (!bytes) {
    return {FileRead::State::Unreadable, {}, file.refusal};
  }
  return {FileRead::State::Read, *bytes, {}};
}

FileWrite replaceFile(const QString& path, const QByteArray& bytes) {
  const FoundFile found = findUserFile(path);
  if (!found.refusal.isEmpty()) {
    return {false, found.refusal};
  }
  if (!found.status) {
    return {replaceByCopy(found.path, bytes, nullptr) == CopyOutcome::Renamed, {}};
  }
  const OpenedFile old = openRegularFile(found.path, O_RDONLY);
  if (!old.handle.isOpen() || !mayWrite(found.path)) {
    return {false, old.refusal};
  }
  const CopyOutcome outcome = replaceByCopy(found.path, bytes, &old);
  if (outcome != CopyOutcome::NotPossible) {
    return {outcome == CopyOutcome::Renamed, {}};
  }
  return writeInPlace(found.path, bytes);
}

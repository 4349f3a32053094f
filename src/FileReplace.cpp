#include "FileReplace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <optional>

namespace {

std::optional<struct stat> statusOf(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
    return std::nullopt;
  }
  return status;
}

// Filesystems that cannot sync say EINVAL; that is no failure of the write.
bool syncToDisk(int handle) { return ::fsync(handle) == 0 || errno == EINVAL; }

// Everything written has reached the file: buffered bytes fail only when
// flushed, and a full disk may show up only when syncing.
bool allWritten(QFileDevice& file, const QByteArray& bytes) {
  return file.write(bytes) == bytes.size() && file.flush() && syncToDisk(file.handle()) &&
         file.error() == QFileDevice::NoError;
}

// The copy takes the old file's mode, and its owner and group where the
// copy's differ (only root may give a file away). False when the owner or
// group cannot be kept.
bool takeOwnerAndMode(int handle, const struct stat& old) {
  struct stat copy {};
  if (::fstat(handle, &copy) != 0) {
    return false;
  }
  if (copy.st_uid != old.st_uid || copy.st_gid != old.st_gid) {
    const uid_t owner = copy.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
    if (::fchown(handle, owner, old.st_gid) != 0) {
      return false;
    }
  }
  return ::fchmod(handle, old.st_mode & 07777) == 0;
}

// In place the old content is overwritten, not cut off first: if the new
// content does not fit, the old one goes back where it was.
bool writeInPlace(const QString& path, const QByteArray& bytes) {
  // Unbuffered: bytes that could not be written must not linger in a buffer
  // and spoil the way back.
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
    return false;
  }
  const QByteArray old = file.readAll();
  if (file.error() != QFileDevice::NoError || !file.seek(0)) {
    return false;
  }
  if (allWritten(file, bytes) && file.resize(bytes.size()) && syncToDisk(file.handle())) {
    return true;
  }
  // Whatever the outcome of this, the new content was not written.
  file.unsetError();
  if (file.seek(0) && allWritten(file, old)) {
    file.resize(old.size());
    syncToDisk(file.handle());
  }
  return false;
}

}  // namespace

bool replaceFile(const QString& path, const QByteArray& bytes) {
  const std::optional<struct stat> old = statusOf(path);
  QSaveFile copy(path);
  if (!copy.open(QIODevice::WriteOnly)) {
    return old && writeInPlace(path, bytes);
  }
  if (old && !takeOwnerAndMode(copy.handle(), *old)) {
    copy.cancelWriting();
    copy.commit();
    return writeInPlace(path, bytes);
  }
  if (!allWritten(copy, bytes)) {
    // Cancelled, the commit only removes the copy.
    copy.cancelWriting();
    copy.commit();
    return false;
  }
  return copy.commit();
}

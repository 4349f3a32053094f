#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "UserFile.h"

namespace {

bool isStandardOutput(const QString& path) { return path.isEmpty() || path == QStringLiteral("-"); }

// The one device a user may name to throw output away.
bool isNullDevice(const struct stat& status) {
  struct stat null {};
  return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null) == 0 &&
         status.st_rdev == null.st_rdev;
}

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString cannotWrite(const QString& path, const QString& reason) {
  return QStringLiteral("%1 cannot be written: %2").arg(path, reason);
}

// Where a path leads, or why it is not written: a link of another user, or
// anything but a regular file or /dev/null.
std::optional<FoundFile> writableTarget(const QString& path, QString* error) {
  FoundFile found = findUserFile(path);
  const bool nullDevice = found.status && isNullDevice(*found.status);
  if (!found.refusal.isEmpty() && !nullDevice) {
    *error = cannotWrite(path, found.refusal);
    return std::nullopt;
  }
  return found;
}

bool writeAll(int descriptor, const QByteArray& bytes) {
  qsizetype offset = 0;
  while (offset < bytes.size()) {
    const ssize_t written =
        ::write(descriptor, bytes.constData() + offset, static_cast<size_t>(bytes.size() - offset));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      if (written == 0) {
        errno = ENOSPC;
      }
      return false;
    }
    offset += written;
  }
  return true;
}

// The mode a new file gets: what the user's umask leaves of rw-rw-rw-.
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A copy beside the file, with the old file's mode, renamed over it once it
// is whole and on disk.
bool replaceRegularFile(const QString& target, mode_t mode, const QByteArray& bytes,
                        QString* reason) {
  const QFileInfo info(target);
  QByteArray pattern =
      QFile::encodeName(info.dir().filePath(QLatin1Char('.') + info.fileName() + ".XXXXXX"));
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) {
    *reason = lastError();
    return false;
  }
  const FileHandle handle(descriptor);
  const bool written = ::fchmod(descriptor, mode) == 0 && writeAll(descriptor, bytes) &&
                       syncToDisk(descriptor) &&
                       ::rename(pattern.constData(), QFile::encodeName(target).constData()) == 0;
  if (!written) {
    *reason = lastError();
    ::unlink(pattern.constData());
    return false;
  }
  syncFolder(info.absolutePath());
  return true;
}

}  // namespace

// A run that never started (no port, a stop before the first reading)
// leaves no file of its own behind.
OutputStream::~OutputStream() {
  abandon();
  m_file.close();
}

bool OutputStream::open(const QString& path) {
  m_path = path;
  if (isStandardOutput(path)) {
    return m_file.open(stdout, QIODevice::WriteOnly);
  }
  const std::optional<FoundFile> target = writableTarget(path, &m_error);
  if (!target) {
    return false;
  }
  const QByteArray name = QFile::encodeName(target->path);
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int descriptor = ::open(name.constData(), kFlags | O_CREAT | O_EXCL, 0666);
  m_created = descriptor >= 0;
  if (!m_created && errno == EEXIST) {
    descriptor = ::open(name.constData(), kFlags);
  }
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
    m_error = cannotWrite(path, lastError());
    return false;
  }
  if (!S_ISREG(status.st_mode) && !isNullDevice(status)) {
    ::close(descriptor);
    m_error = cannotWrite(path, QStringLiteral("It is neither a regular file nor /dev/null."));
    return false;
  }
  m_path = target->path;
  return m_file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
}

bool OutputStream::start() {
  if (m_started || m_created || !m_file.isOpen() || m_file.handle() == STDOUT_FILENO) {
    m_started = true;
    return true;
  }
  m_started = true;
  struct stat status {};
  if (::fstat(m_file.handle(), &status) == 0 && S_ISREG(status.st_mode) &&
      ::ftruncate(m_file.handle(), 0) != 0) {
    m_error = cannotWrite(m_path, lastError());
    return false;
  }
  return true;
}

void OutputStream::abandon() {
  if (m_created && !m_started) {
    m_file.close();
    ::unlink(QFile::encodeName(m_path).constData());
    m_created = false;
  }
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
  if (isStandardOutput(path)) {
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()),
                                     stdout) == static_cast<size_t>(bytes.size()) &&
                         std::fflush(stdout) == 0;
    if (!written) {
      *error = cannotWrite(QStringLiteral("standard output"), lastError());
    }
    return written;
  }
  const std::optional<FoundFile> target = writableTarget(path, error);
  if (!target) {
    return false;
  }
  QString reason;
  if (target->status && isNullDevice(*target->status)) {
    return true;
  }
  const mode_t mode = target->status ? target->status->st_mode & 07777 : newFileMode();
  if (!replaceRegularFile(target->path, mode, bytes, &reason)) {
    *error = cannotWrite(path, reason);
    return false;
  }
  return true;
}

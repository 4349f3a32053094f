// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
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
  // Compares device numbers rather than names, so any path that leads to the same device node
  // counts.
  struct stat null {};
  return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null) == 0 &&
         status.st_rdev == null.st_rdev;
}

// Reads errno, so call it before anything else can overwrite the failed call's value.
QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString cannotWrite(const QString& path, const QString& reason) {
  return QStringLiteral("%1 cannot be written: %2").arg(path, reason);
}

// Where a path leads, or why it is not written: a link of another user, or
// anything but a regular file or /dev/null.
std::optional<FoundFile> writableTarget(const QString& path, QString* error) {
  FoundFile found = findUserFile(path);
  const bool nullDevice = found.status && isNullDevice(*found.status);
  // For the null device a refusal from findUserFile is set aside; any other refusal becomes the
  // error text.
  if (!found.refusal.isEmpty() && !nullDevice) {
    *error = cannotWrite(path, found.refusal);
    return std::nullopt;
  }
  return found;
}

}  // namespace

DescriptorDevice::~DescriptorDevice() { DescriptorDevice::close(); }

// With owned false, as for standard output, close() leaves the descriptor open. Unbuffered makes
// each write reach writeData at once, so a failure is recorded during the write and not at some
// later flush.
bool DescriptorDevice::openDescriptor(int descriptor, bool owned) {
  m_descriptor = descriptor;
  m_owned = owned;
  m_failure.clear();
  return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

void DescriptorDevice::close() {
  if (m_owned && m_descriptor >= 0) {
    ::close(m_descriptor);
  }
  // Makes a second close harmless: OutputStream's destructor closes the device, and the device's
  // own destructor then does so again. m_failure stays readable until the next openDescriptor.
  m_descriptor = -1;
  QIODevice::close();
}

qint64 DescriptorDevice::readData(char* /*data*/, qint64 /*size*/) { return -1; }

qint64 DescriptorDevice::writeData(const char* data, qint64 size) {
  if (writeAll(m_descriptor, QByteArrayView(data, size))) {
    return size;
  }
  const QString reason = lastError();
  // The first failure is kept for finish(), while errorString() follows the latest.
  if (m_failure.isEmpty()) {
    m_failure = reason;
  }
  setErrorString(reason);
  return -1;
}

// A run that never started (no port, a stop before the first reading)
// leaves no file of its own behind.
OutputStream::~OutputStream() {
  abandon();
  m_device.close();
}

bool OutputStream::open(const QString& path) {
  m_path = path;
  if (isStandardOutput(path)) {
    return m_device.openDescriptor(STDOUT_FILENO, false);
  }
  const std::optional<FoundFile> target = writableTarget(path, &m_error);
  if (!target) {
    return false;
  }
  const QByteArray name = QFile::encodeName(target->path);
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // O_EXCL makes success mean that this call created the file, which abandon() relies on before it
  // unlinks anything. An existing file is opened without O_TRUNC, so its contents last until
  // start().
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
  // Checked again on the open descriptor, because the path may lead elsewhere by now than when
  // writableTarget looked.
  if (!S_ISREG(status.st_mode) && !isNullDevice(status)) {
    ::close(descriptor);
    m_error = cannotWrite(path, QStringLiteral("It is neither a regular file nor /dev/null."));
    return false;
  }
  // From here on the resolved path is used, so abandon() unlinks the file that was created.
  m_path = target->path;
  return m_device.openDescriptor(descriptor, true);
}

bool OutputStream::start() {
  // A created file is already empty and needs no truncation, but it must be marked as started or
  // abandon() would remove it.
  if (m_started || m_created || !m_device.isOpen() || m_device.handle() == STDOUT_FILENO) {
    m_started = true;
    return true;
  }
  m_started = true;
  struct stat status {};
  // Only a regular file is cut to nothing; ftruncate would fail on /dev/null.
  if (::fstat(m_device.handle(), &status) == 0 && S_ISREG(status.st_mode) &&
      ::ftruncate(m_device.handle(), 0) != 0) {
    m_error = cannotWrite(m_path, lastError());
    return false;
  }
  return true;
}

bool OutputStream::finish() {
  QString reason = m_device.failure();
  // An earlier write failure takes precedence, and the sync is then skipped.
  if (reason.isEmpty() && m_device.isOpen() && !syncToDisk(m_device.handle())) {
    reason = lastError();
  }
  if (!reason.isEmpty()) {
    m_error =
        cannotWrite(isStandardOutput(m_path) ? QStringLiteral("standard output") : m_path, reason);
  }
  return reason.isEmpty();
}

void OutputStream::abandon() {
  if (m_created && !m_started) {
    m_device.close();
    ::unlink(QFile::encodeName(m_path).constData());
    // A second call, such as the destructor's, then has nothing to remove.
    m_created = false;
  }
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
  if (isStandardOutput(path)) {
    // fwrite may only fill stdio's buffer, so a full disk or closed pipe can first show at fflush.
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
  // The bytes are dropped and the write counts as done; the device must not be replaced by a file.
  if (target->status && isNullDevice(*target->status)) {
    return true;
  }
  // An existing file keeps its permission bits: the mask drops the file type, so 0100640 gives
  // 0640.
  const mode_t mode = target->status ? target->status->st_mode & 07777 : newFileMode();
  if (!replaceWhole(target->path, mode, bytes, &reason)) {
    *error = cannotWrite(path, reason);
    return false;
  }
  return true;
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

constexpr std::chrono::milliseconds kLockWait{1000};
constexpr std::chrono::milliseconds kLockRetry{10};

// Empty for a regular file (or a link, which is looked at on its own).
QString notAFile(mode_t mode) {
  if (S_ISFIFO(mode)) {
    return QStringLiteral("It is a named pipe, not a file.");
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return QStringLiteral("It is a device, not a file.");
  }
  if (S_ISDIR(mode)) {
    return QStringLiteral("It is a folder, not a file.");
  }
  if (S_ISSOCK(mode)) {
    return QStringLiteral("It is a socket, not a file.");
  }
  return {};
}

// lstat rather than stat, so that a link is reported as itself and findUserFile can check its
// owner before going on. No status covers every lstat failure, a missing file and an unreadable
// folder alike.
std::optional<struct stat> linkStatusOf(const QString& path) {
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
    return std::nullopt;
  }
  return status;
}

bool mayFollow(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

// A relative target is taken from the link's own folder.
QString linkTarget(const QString& link) {
  QByteArray target(PATH_MAX, '\0');
  const ssize_t length =
      ::readlink(QFile::encodeName(link).constData(), target.data(), target.size());
  target.truncate(length < 0 ? 0 : length);
  // filePath gives an absolute target back unchanged and puts a relative one behind the link's
  // folder: a link /a/b/x to ../y becomes /a/b/../y, whose dots are left to the kernel.
  return QFileInfo(link).dir().filePath(QFile::decodeName(target));
}

bool writeFromStart(int descriptor, QByteArrayView bytes) {
  qsizetype offset = 0;
  while (offset < bytes.size()) {
    const ssize_t written = ::pwrite(descriptor, bytes.data() + offset,
                                     static_cast<size_t>(bytes.size() - offset), offset);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    offset += written;
  }
  return true;
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // The old descriptor goes to a local, whose destructor closes it at the end of the block.
    // Moving a handle onto itself is left out, for that would close the descriptor it goes on
    // holding.
    FileHandle old(m_descriptor);
    m_descriptor = std::exchange(other.m_descriptor, -1);
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (m_descriptor >= 0) {
    ::close(m_descriptor);
  }
}

// Nothing there, or something that is no link, ends the search. Forty links are followed; a
// forty-first ends in the refusal below the loop. A missing file comes back with neither status
// nor refusal, which tells it from a forbidden one.
FoundFile findUserFile(const QString& path) {
  QString current = QFileInfo(path).absoluteFilePath();
  for (int links = 0; links <= kMostLinks; ++links) {
    const std::optional<struct stat> status = linkStatusOf(current);
    if (!status || !S_ISLNK(status->st_mode)) {
      return {current, status, status ? notAFile(status->st_mode) : QString()};
    }
    if (!mayFollow(*status)) {
      return {current, status,
              QStringLiteral("It is a link of another user, which is not followed.")};
    }
    current = linkTarget(current);
  }
  return {current, std::nullopt, QStringLiteral("It leads through too many links.")};
}

// Expects the path findUserFile resolved: with O_NOFOLLOW a link in the last place makes open
// fail. flags must not hold O_CREAT, since open gets no mode here. When open or fstat fails,
// refusal stays empty and only the closed handle tells it.
OpenedFile openRegularFile(const QString& path, int flags) {
  OpenedFile file;
  // Not blocking: a pipe or device put in the file's place since it was
  // looked at must not hold the program before fstat shows what it is.
  file.handle = FileHandle(::open(QFile::encodeName(path).constData(),
                                  flags | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!file.handle.isOpen() || ::fstat(file.handle.get(), &file.status) != 0) {
    file.handle = FileHandle();
    return file;
  }
  file.refusal = notAFile(file.status.st_mode);
  if (!file.refusal.isEmpty()) {
    file.handle = FileHandle();
  }
  return file;
}

std::optional<QByteArray> readWhole(int descriptor, qsizetype most) {
  QByteArray bytes;
  char buffer[65536];
  for (;;) {
    // Reading at bytes.size() leaves the descriptor's position alone. A file of 70000 bytes can
    // take reads of 65536 and 4464, then one of 0 that ends the loop; exactly most bytes still
    // pass.
    const ssize_t got = ::pread(descriptor, buffer, sizeof buffer, bytes.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 || bytes.size() + got > most) {
      return std::nullopt;
    }
    if (got == 0) {
      return bytes;
    }
    bytes.append(buffer, got);
  }
}

// flock has no timeout of its own: it is tried without waiting until the
// time is up.
bool lockWithin(int descriptor, int operation) {
  const auto end = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (::flock(descriptor, operation | LOCK_NB) == 0) {
      return true;
    }
    // Only a lock held elsewhere or an interrupted call is worth another try; any other error ends
    // the wait at once.
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(kLockRetry);
  }
}

bool isUsersOwn(const struct stat& status) {
  return status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString systemReason(int error) {
  if (error == 0) {
    return {};
  }
  return QString::fromLocal8Bit(std::strerror(error)) + '.';
}

bool overwriteWhole(int descriptor, const QByteArray& bytes) {
  // The cut comes after the write: 100 bytes put over 300 leave 200 old ones behind them until
  // ftruncate.
  return writeFromStart(descriptor, bytes) && ::ftruncate(descriptor, bytes.size()) == 0 &&
         syncToDisk(descriptor);
}

bool writeAll(int descriptor, QByteArrayView bytes) {
  qsizetype offset = 0;
  while (offset < bytes.size()) {
    const ssize_t written =
        ::write(descriptor, bytes.data() + offset, static_cast<size_t>(bytes.size() - offset));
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

mode_t newFileMode() {
  // The mask can only be read by setting another, so it is put straight back. A mask of 022 gives
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool replaceWhole(const QString& target, mode_t mode, QByteArrayView bytes, QString* reason) {
  const QFileInfo info(target);
  QByteArray pattern =
      QFile::encodeName(info.dir().filePath(QLatin1Char('.') + info.fileName() + ".XXXXXX"));
  // mkostemp fills in the X's in place, so pattern holds the copy's real name from here on. The
  // copy lies in target's own folder because rename cannot cross filesystems.
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) {
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  const FileHandle handle(descriptor);
  // The order matters: the copy has its mode and is synced before it takes target's name. fchmod
  // is needed because mkostemp opens the file to its owner only.
  const bool written = ::fchmod(descriptor, mode) == 0 && writeAll(descriptor, bytes) &&
                       syncToDisk(descriptor) &&
                       ::rename(pattern.constData(), QFile::encodeName(target).constData()) == 0;
  // The reason is taken before unlink, which may set errno itself.
  if (!written) {
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    ::unlink(pattern.constData());
    return false;
  }
  // The new content is already in place, so a folder that cannot be synced does not count as a
  // failure.
  syncFolder(info.absolutePath());
  return true;
}

bool syncToDisk(int descriptor) { return ::fsync(descriptor) == 0 || errno == EINVAL; }

bool syncFolder(const QString& folder) {
  const FileHandle handle(
      ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return handle.isOpen() && syncToDisk(handle.get());
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A file the user keeps, reached the way the tester may reach it: through
// links only the user or root made, to a regular file only, never waiting on
// a pipe or a device.
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

// An open file descriptor, closed when it goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int descriptor) : m_descriptor(descriptor) {}
  FileHandle(FileHandle&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int get() const { return m_descriptor; }
  bool isOpen() const { return m_descriptor >= 0; }

 private:
  int m_descriptor = -1;
};

// Where a path leads once its links are followed.
struct FoundFile {
  // The absolute path of the file itself, which is no link.
  QString path;
  // Its status; none when there is nothing there (or it cannot be seen).
  std::optional<struct stat> status;
  // Why it is neither read nor written, for the user; empty when it may be.
  QString refusal;
};

// Follows a link only when it belongs to the user running the program or to
// root, as the kernel's protected-symlinks rule does: a link another user
// planted would otherwise have the user read or write a file of the
// attacker's choosing.
FoundFile findUserFile(const QString& path);

struct OpenedFile {
  FileHandle handle;
  struct stat status {};
  // Why it is not opened, for the user; empty when there is nothing to add.
  QString refusal;
};

// Opens path, which is no link, for flags (O_RDONLY or O_RDWR) when it is a
// regular file.
OpenedFile openRegularFile(const QString& path, int flags);

// The files the tester keeps are a few lines of settings; one larger than
// this is no settings file, and reading it whole would only hold the program.
constexpr qsizetype kMostUserFileBytes = qsizetype{1} << 20;

// The whole content of an open file, from its start; none when it cannot be
// read or holds more than most bytes.
std::optional<QByteArray> readWhole(int descriptor, qsizetype most = kMostUserFileBytes);

// Takes flock's lock (LOCK_SH or LOCK_EX) on an open file, waiting a second
// at most: anyone who may read a file may hold a lock on it for as long as
// they like, and no program of ours waits on them without end.
bool lockWithin(int descriptor, int operation);

// Whether a file or folder is the running user's and no one else may write
// to it, as a file the program relies on must be.
bool isUsersOwn(const struct stat& status);

// Why the last system call failed, for the user; empty when it did not say.
QString systemReason(int error);

// Makes bytes the whole content of an open file and syncs it to disk.
bool overwriteWhole(int descriptor, const QByteArray& bytes);

// Writes all the bytes at the descriptor's position, a write cut short
// going on where it stopped, so that a full disk is told by errno (ENOSPC)
// rather than by a short count whose reason is gone.
bool writeAll(int descriptor, QByteArrayView bytes);

// The mode a new file of the user's gets: what the umask leaves of
// rw-rw-rw-.
mode_t newFileMode();

// Makes bytes the whole content of target, with that mode, by a complete
// copy written beside it (a hidden name of its own) and renamed over it
// once it is on disk: the old file stays as it was when anything fails.
// False with *reason, the system's, when not written.
bool replaceWhole(const QString& target, mode_t mode, QByteArrayView bytes, QString* reason);

// Filesystems that cannot sync say EINVAL; that is no failure of the write.
bool syncToDisk(int descriptor);

// A file renamed or added is on disk only once its folder is.
bool syncFolder(const QString& folder);

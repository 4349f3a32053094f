// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Disks that fill while a file is written, for the tests that a failed
// write is seen, told with its reason, and never claimed written.
#pragma once

#include <sys/mount.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <csignal>

// A limit on the size of the files this process writes, SIGXFSZ ignored:
// a write that would go past it is cut short at it, and the next one fails
// with EFBIG, "File too large", as a disk that fills half-way through a
// file would. Lifted again when it goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    struct rlimit small = m_old;
    small.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool isSet() const { return m_set; }

 private:
  struct rlimit m_old {};
  void (*m_handler)(int);
  bool m_set = false;
};

// A tmpfs of that many bytes on `folder`, which must exist, unmounted when
// it goes: a disk that really fills, "No space left on device". Only root
// may mount, and not in every container: isMounted() says whether it is.
class SmallTmpfs {
 public:
  SmallTmpfs(const QString& folder, int bytes) : m_folder(QFile::encodeName(folder)) {
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    m_mounted = mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
  }
  ~SmallTmpfs() {
    if (m_mounted) {
      umount2(m_folder.constData(), MNT_DETACH);
    }
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool isMounted() const { return m_mounted; }

 private:
  QByteArray m_folder;
  bool m_mounted = false;
};

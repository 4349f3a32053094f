// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char* kFolderVariable = "DULO517_LOCK_DIR";
// Others must be able to open the file to see the lock, whatever the umask.
constexpr mode_t kLockFileMode = 0644;
// Between a look and a creation another program may create or remove it.
constexpr int kMostOpenTries = 3;

// Only characters a file name may hold; the name stays the same for every
// program that derives it from the same port.
std::string fileNameFor(const std::string& portName) {
  std::string name = "dulo517-";
  for (const char c : portName) {
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
    name += plain ? c : '_';
  }
  return name + ".lock";
}

// Opened without following a link and without waiting on a pipe another
// user may have put there; an existing file is opened without O_CREAT,
// which the kernel refuses on another user's file in a sticky folder.
int openLockFile(const std::string& path) {
  for (int attempt = 0; attempt < kMostOpenTries; ++attempt) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int descriptor = ::open(path.c_str(), flags);
    if (descriptor >= 0 || errno != ENOENT) {
      return descriptor;
    }
    descriptor = ::open(path.c_str(), flags | O_CREAT | O_EXCL, kLockFileMode);
    if (descriptor >= 0) {
      ::fchmod(descriptor, kLockFileMode);
      return descriptor;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

bool isRegularFile(int descriptor) {
  struct stat status {};
  return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

std::vector<std::string> lockFolders() {
  const char* chosen = std::getenv(kFolderVariable);
  if (chosen != nullptr && *chosen != '\0') {
    return {chosen};
  }
  return {"/run/lock", "/var/lock", "/tmp"};
}

}  // namespace

bool PortLock::take(const std::string& portName) {
  release();
  for (const std::string& folder : lockFolders()) {
    m_descriptor = openLockFile(folder + "/" + fileNameFor(portName));
    if (m_descriptor >= 0 && isRegularFile(m_descriptor)) {
      break;
    }
    release();
  }
  if (m_descriptor < 0) {
    return true;
  }
  if (::flock(m_descriptor, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    release();
    return !held;
  }
  return true;
}

void PortLock::release() {
  if (m_descriptor >= 0) {
    ::close(m_descriptor);
    m_descriptor = -1;
  }
}

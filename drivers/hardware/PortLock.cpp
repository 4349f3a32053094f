#include "PortLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

bool PortLock::take(const std::string& deviceNode) {
  release();
  if (deviceNode.empty()) {
    return true;
  }
  // Read-only and non-blocking: opening a ppdev node claims nothing.
  m_descriptor = ::open(deviceNode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

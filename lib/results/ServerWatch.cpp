// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerWatch.h"

#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;

// How often a watched call is looked at: the stop flag is set from a signal
// handler, which cannot wake the watch.
constexpr std::chrono::milliseconds kLookEvery{50};
// A stop asked for lets a call that is getting its answers end first (a run
// stopped at the bench is still finished in the store as ABORTED); one that
// waits on a frozen server is cut this long after the stop is seen.
constexpr std::chrono::milliseconds kStopGrace{150};

}  // namespace

ServerWatch::ServerWatch(int socket, const std::atomic<bool>* stop)
    : m_socket(socket), m_stop(stop), m_thread([this] { watch(); }) {}

ServerWatch::~ServerWatch() {
  {
    const std::lock_guard lock(m_mutex);
    m_ending = true;
  }
  m_changed.notify_one();
  m_thread.join();
}

std::optional<QString> ServerWatch::cutReason() const {
  const std::lock_guard lock(m_mutex);
  return m_cut;
}

void ServerWatch::begin(std::optional<std::chrono::milliseconds> deadline) {
  {
    const std::lock_guard lock(m_mutex);
    if (m_depth++ > 0) {
      return;
    }
    m_allowed = deadline.value_or(std::chrono::milliseconds::zero());
    m_deadline = deadline ? Clock::now() + *deadline : Clock::time_point::max();
    m_stopSeen.reset();
  }
  m_changed.notify_one();
}

void ServerWatch::renew() {
  const std::lock_guard lock(m_mutex);
  if (m_allowed > std::chrono::milliseconds::zero()) {
    m_deadline = Clock::now() + m_allowed;
  }
}

void ServerWatch::end() {
  const std::lock_guard lock(m_mutex);
  --m_depth;
}

// Called with the mutex held, so that a call that has ended is never cut.
void ServerWatch::cut(const QString& reason) {
  ::shutdown(m_socket, SHUT_RDWR);
  m_cut = reason;
}

void ServerWatch::watch() {
  std::unique_lock lock(m_mutex);
  while (!m_ending) {
    if (m_depth == 0 || m_cut) {
      m_changed.wait(lock);
      continue;
    }
    m_changed.wait_for(lock, kLookEvery);
    if (m_depth == 0 || m_ending) {
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now >= m_deadline) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_allowed).count();
      cut(QStringLiteral("the server did not answer within %1 s").arg(seconds));
    } else if (m_stop != nullptr && m_stop->load()) {
      if (!m_stopSeen) {
        m_stopSeen = now;
      } else if (now - *m_stopSeen >= kStopGrace) {
        cut(QStringLiteral("stopped while waiting for the server"));
      }
    }
  }
}

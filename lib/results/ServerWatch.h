// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A watch over a PostgreSQL connection's socket, so that a server that
// stops answering never holds a bench. libpq waits for an answer in poll()
// without any time limit, and neither TCP keepalives nor the server's own
// statement_timeout help when the server's process is frozen (stopped, or
// swapped out) while its kernel still acknowledges every packet. The watch
// shuts the socket down when a call on the connection passes its deadline,
// or soon after the caller's stop flag is set: libpq's poll then wakes, the
// statement fails, and the connection is gone for good.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class ServerWatch {
 public:
  // `socket` is the connection's (PQsocket); `stop`, when given, is the
  // caller's flag and outlives the watch.
  ServerWatch(int socket, const std::atomic<bool>* stop);
  ~ServerWatch();
  ServerWatch(const ServerWatch&) = delete;
  ServerWatch& operator=(const ServerWatch&) = delete;

  // Why the connection was cut ("the server did not answer within 5 s"), or
  // none while it has not been.
  std::optional<QString> cutReason() const;

  // The calls on the connection are watched from begin() to end(), always
  // against the stop flag, and with a deadline each statement's answer
  // against it, counted from renew(). Calls within calls keep the outer
  // one's deadline.
  void begin(std::optional<std::chrono::milliseconds> deadline);
  void renew();
  void end();

 private:
  void watch();
  void cut(const QString& reason);

  const int m_socket;
  const std::atomic<bool>* const m_stop;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_depth = 0;
  bool m_ending = false;
  std::chrono::steady_clock::time_point m_deadline;
  std::chrono::milliseconds m_allowed{0};
  std::optional<std::chrono::steady_clock::time_point> m_stopSeen;
  std::optional<QString> m_cut;
  std::thread m_thread;
};

// Watches the calls made while it lives; no watch (a store on SQLite) does
// nothing.
class WatchedCalls {
 public:
  WatchedCalls(ServerWatch* watch, std::optional<std::chrono::milliseconds> deadline)
      : m_watch(watch) {
    if (m_watch != nullptr) {
      m_watch->begin(deadline);
    }
  }
  ~WatchedCalls() {
    if (m_watch != nullptr) {
      m_watch->end();
    }
  }
  WatchedCalls(const WatchedCalls&) = delete;
  WatchedCalls& operator=(const WatchedCalls&) = delete;

 private:
  ServerWatch* m_watch;
};

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The results store's one connection, on a thread of its own (a Qt SQL
// connection belongs to the thread that made it): the server's thread asks,
// and waits a bounded time for the answer, so that a store that hangs never
// freezes the dashboard. A store that is away is opened again at the next
// question; an SQLite file removed or replaced is noticed before each.
#pragma once

#include <sys/types.h>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "DatabaseAddress.h"
#include "ResultsStore.h"

class StoreThread {
 public:
  StoreThread(DatabaseAddress address, std::chrono::milliseconds deadline);
  ~StoreThread();
  StoreThread(const StoreThread&) = delete;
  StoreThread& operator=(const StoreThread&) = delete;

  // The job's answer, or none with *away one line saying why the store could
  // not answer (cannot be opened, a query failed, no answer in time). The
  // job runs on the store's thread and may outlive the wait: it must own
  // what it captures. A job answers none when the store failed it.
  template <typename T>
  std::optional<T> ask(std::function<std::optional<T>(ResultsStore&)> job, QString* away) {
    auto answer = std::make_shared<std::optional<T>>();
    const bool answered = run(
        [answer, job = std::move(job)](ResultsStore& store) {
          *answer = job(store);
          return answer->has_value();
        },
        away);
    return answered ? std::move(*answer) : std::nullopt;
  }

  const DatabaseAddress& address() const { return m_address; }

 private:
  struct Worker;
  // False, with *away, when the job did not answer.
  bool run(std::function<bool(ResultsStore&)> job, QString* away);

  DatabaseAddress m_address;
  std::chrono::milliseconds m_deadline;
  QThread m_thread;
  std::shared_ptr<Worker> m_worker;
};

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A thread of the station's own that carries out jobs one after the other,
// so that the window's thread never waits on the module or the store. A job
// that opens a store connection closes it before it ends, or leaves it to
// atEnd(): Qt SQL connections belong to the thread that made them.
#pragma once

#include <QThread>
#include <functional>

class WorkThread {
 public:
  explicit WorkThread(const QString& name);
  // Waits for the job in hand to end; jobs still queued are dropped.
  ~WorkThread();
  WorkThread(const WorkThread&) = delete;
  WorkThread& operator=(const WorkThread&) = delete;

  void post(std::function<void()> job);
  // Runs `job` on the thread as it ends, after the job in hand: for what
  // belongs to the thread, such as a store connection kept between jobs.
  void atEnd(std::function<void()> job);

 private:
  QThread m_thread;
  // Lives on the thread, so that jobs posted to it run there.
  QObject* m_context;
};

// Runs `call` on receiver's thread (the window's), unless receiver is gone.
void postTo(QObject* receiver, std::function<void()> call);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreThread.h"

#include <sys/stat.h>
#include <QFileInfo>
#include <future>

// Lives on the store's thread, with the store.
struct StoreThread::Worker {
  DatabaseAddress address;
  std::unique_ptr<ResultsStore> store;
  // The SQLite file the store has open, to notice it removed or replaced.
  dev_t device = 0;
  ino_t inode = 0;
  // Set by the waiting side when the answer is late: a PostgreSQL server's
  // wait then ends, and the store is lost.
  std::atomic<bool> stop{false};
  QObject context;

  // None with the reason when the store cannot be used now.
  ResultsStore* open(QString* away) {
    if (address.kind == DatabaseKind::Sqlite) {
      struct stat file {};
      if (::stat(QFile::encodeName(address.sqlitePath).constData(), &file) != 0) {
        store.reset();
        *away = QStringLiteral("%1: no such file").arg(address.display());
        return nullptr;
      }
      if (store && (file.st_dev != device || file.st_ino != inode)) {
        store.reset();
      }
      device = file.st_dev;
      inode = file.st_ino;
    }
    if (store && store->serverLost()) {
      store.reset();
    }
    if (!store) {
      stop = false;
      store = ResultsStore::open(address, away, nullptr, {StoreAccess::ReadOnly, &stop});
    }
    return store.get();
  }
};

StoreThread::StoreThread(DatabaseAddress address, std::chrono::milliseconds deadline)
    : m_address(std::move(address)), m_deadline(deadline), m_worker(std::make_shared<Worker>()) {
  m_worker->address = m_address;
  m_worker->context.moveToThread(&m_thread);
  m_thread.start();
}

StoreThread::~StoreThread() {
  m_worker->stop = true;
  // The store's connection ends on the thread that made it.
  QMetaObject::invokeMethod(
      &m_worker->context, [worker = m_worker] { worker->store.reset(); },
      Qt::BlockingQueuedConnection);
  m_thread.quit();
  m_thread.wait();
}

bool StoreThread::run(std::function<bool(ResultsStore&)> job, QString* away) {
  struct Answer {
    std::promise<void> done;
    bool answered = false;
    QString away;
    // Set when the wait gave up: a job not begun by then is left undone,
    // so that late questions do not pile up behind a slow one.
    std::atomic<bool> abandoned{false};
  };
  auto answer = std::make_shared<Answer>();
  std::future<void> done = answer->done.get_future();
  QMetaObject::invokeMethod(
      &m_worker->context,
      [worker = m_worker, answer, job = std::move(job)] {
        if (answer->abandoned) {
          answer->done.set_value();
          return;
        }
        ResultsStore* store = worker->open(&answer->away);
        if (store != nullptr) {
          answer->answered = job(*store);
          if (!answer->answered) {
            answer->away = store->lastError();
            // A failed read may be a file or a server gone: open afresh.
            worker->store.reset();
          }
        }
        answer->done.set_value();
      },
      Qt::QueuedConnection);
  if (done.wait_for(m_deadline) != std::future_status::ready) {
    answer->abandoned = true;
    m_worker->stop = true;
    *away = QStringLiteral("%1 did not answer within %2 s")
                .arg(m_address.display())
                .arg(double(m_deadline.count()) / 1000.0);
    return false;
  }
  if (!answer->answered) {
    *away = answer->away;
  }
  return answer->answered;
}

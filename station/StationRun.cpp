// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationRun.h"

#include <QDateTime>

#include "AttemptLimit.h"
#include "ResultsStore.h"
#include "Spool.h"
#include "VicPort.h"

// Turns one order into a kept record, in two halves that meet only in the record. startRecord and
// carryOutRun deal with the module and know no store; StationStore follows the same run with
// begin, saveStep and finish, in that order, over a connection that connect opens when it is
// needed. m_begun ties those three together: it is set once beginRun has succeeded, and when lose
// clears it after a failure, later steps are skipped and finish spools the whole record instead.
TestRecord startRecord(const RunOrder& order) {
  TestRecord record = newTestRecord(order.plan, order.serial, order.bench);
  record.startedMs = QDateTime::currentMSecsSinceEpoch();
  return record;
}

TestRecord carryOutRun(const RunOrder& order, TestRecord record, const std::atomic<bool>& stop,
                       const RunProgress& progress) {
  TVicPort port;
  if (port.OpenDriver()) {
    Dulo517Module module(order.moduleAddress, steadyMilliseconds, sleepingPacing());
    TestRunner runner(module, hostRunnerClock(), stop, progress);
    runner.run(order.plan.plan, record);
    port.CloseDriver();
  } else {
    // Without the driver nothing is measured, but the caller still gets a record to show and to
    // pass to finish.
    endWithClosedPort(record, QString::fromUtf8(TVicPort::StatusText()));
  }
  return record;
}

StationStore::StationStore(DatabaseAddress address, const std::atomic<bool>* closing)
    : m_address(std::move(address)), m_closing(closing) {}

StationStore::~StationStore() = default;

QString StationStore::connect() {
  if (m_store && !m_store->serverLost()) {
    return {};
  }
  // Holds back a retry only while no store is open: 4000 ms after the last attempt the earlier
  // m_error is returned as it stands, from 10000 ms on the server is tried again.
  if (!m_store && m_lastAttempt.isValid() && m_lastAttempt.elapsed() < kRetryAfterMs) {
    return m_error;
  }
  m_lastAttempt.start();
  m_store.reset();
  m_error.clear();
  m_unreachable = false;
  m_store =
      ResultsStore::open(m_address, &m_error, &m_unreachable, {StoreAccess::ReadWrite, m_closing});
  if (m_store) {
    // A store that opens but lacks the right to record runs is dropped again, so that store()
    // gives nullptr and the lacking right is the error callers see.
    m_error = m_store->lackingRight(StoreRight::RecordRuns);
    if (!m_error.isEmpty()) {
      m_store.reset();
    }
  }
  return m_error;
}

// Needs an open m_store: the error and the server's state are taken from it before it is reset.
void StationStore::lose() {
  m_error = m_store->lastError();
  m_unreachable = m_store->serverLost();
  m_store.reset();
  m_begun = false;
}

void StationStore::begin(const TestRecord& record, int* runs) {
  *runs = 0;
  m_begun = false;
  m_approved = false;
  if (!connect().isEmpty()) {
    return;
  }
  TestRecord begun = record;
  m_approved = m_store->isApproved(record.plan);
  begun.plan.approved = m_approved;
  if (!m_store->beginRun(begun)) {
    lose();
    return;
  }
  m_begun = true;
  *runs = m_store->runCount(record.serial);
}

std::optional<QString> StationStore::refusal(TestRecord record, std::optional<int> maxAttempts,
                                             QString* why) {
  // An empty text, not none: without a limit the run may go on, and the store is not asked.
  if (!maxAttempts) {
    return QString();
  }
  if (*why = connect(); !why->isEmpty()) {
    return std::nullopt;
  }
  record.plan.approved = m_store->isApproved(record.plan);
  std::optional<QString> refused = attemptsRefusal(*m_store, record, maxAttempts);
  if (!refused) {
    *why = m_store->lastError();
    if (m_store->serverLost()) {
      lose();
    }
  }
  return refused;
}

void StationStore::saveStep(const TestRecord& record, int stepIndex) {
  if (!m_begun) {
    return;
  }
  TestRecord sofar = record;
  sofar.plan.approved = m_approved;
  if (!m_store->saveStep(sofar, stepIndex)) {
    lose();
  }
}

RunDone StationStore::finish(TestRecord record) {
  record.plan.approved = m_approved;
  RunDone done;
  if (m_begun && m_store->finishRun(record)) {
    done.runCount = m_store->runCount(record.serial);
  } else {
    // A failure in finishRun itself goes through lose first, so that m_error tells of it; a run
    // that was not begun keeps the error that stopped it.
    if (m_begun) {
      lose();
    }
    done.storeError = m_error;
    done.spooled = spoolRecord(spoolFolder(), record, m_address, &done.spoolError);
  }
  m_begun = false;
  done.record = record;
  return done;
}

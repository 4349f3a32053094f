// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// One unit's run at the station: the module's part on the run thread, the
// store's on the store thread, which makes and keeps the connection, so that
// a run starts on the module at once whatever the server does. The record is
// begun, each step saved as it ends and the outcome written last, each when
// the store thread comes to it; with the shared server away, hanging or lost
// on the way, the whole record is spooled at the end, and the store thread,
// which uploads the spool, tries the server again in the background.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "DatabaseAddress.h"
#include "PlanFile.h"
#include "RunStart.h"
#include "TestRunner.h"

class ResultsStore;

struct RunOrder {
  PlanFile plan;
  QString serial;
  RunBench bench;
  uint8_t moduleAddress = 0;
};

struct RunDone {
  TestRecord record;
  // The serial's runs in the store, this one included; 0 when not stored.
  int runCount = 0;
  // Why the record is not (or not wholly) in the store; empty when it is.
  QString storeError;
  // In the spool folder, waiting for the store.
  bool spooled = false;
  // Why it is in neither the store nor the spool: the record is lost.
  QString spoolError;
};

// The record begun now (newTestRecord's, with its start).
TestRecord startRecord(const RunOrder& order);
// The module's part: the record as the run left it.
TestRecord carryOutRun(const RunOrder& order, TestRecord record, const std::atomic<bool>& stop,
                       const RunProgress& progress);

// The station's one connection to its store, made, kept, used and closed on
// the store thread alone (Qt SQL connections belong to their thread).
class StationStore {
 public:
  // `closing` outlives the object: a wait on the server gives up once set.
  StationStore(DatabaseAddress address, const std::atomic<bool>* closing);
  ~StationStore();
  StationStore(const StationStore&) = delete;
  StationStore& operator=(const StationStore&) = delete;

  // Opens the store when it is not open (a server that hangs holds this
  // thread, never the run, for the connect timeout), at most once in
  // kRetryAfterMs, so that the jobs behind a failed attempt do not each wait
  // out another. Empty when open, else why not.
  QString connect();
  static constexpr qint64 kRetryAfterMs = 10000;
  // The open store, or nullptr.
  ResultsStore* store() const { return m_store.get(); }
  // The server is away or hangs (the record is spooled), rather than a
  // store refused for a reason the bench must mend.
  bool unreachable() const { return m_unreachable; }
  const DatabaseAddress& address() const { return m_address; }

  // The run begun in the store, with the plan's approval; *runs the serial's
  // runs in the store, 0 when it is not stored there.
  void begin(const TestRecord& record, int* runs);
  // The plan's max_attempts applied to the serial, the plan's approval
  // looked up first (an engineering run is never refused): empty when the
  // run may go on, else the line that refuses it; none when the store cannot
  // count the serial's runs, *why then saying why.
  std::optional<QString> refusal(TestRecord record, std::optional<int> maxAttempts, QString* why);
  void saveStep(const TestRecord& record, int stepIndex);
  // The outcome written, else the whole record spooled.
  RunDone finish(TestRecord record);

 private:
  void lose();

  DatabaseAddress m_address;
  const std::atomic<bool>* m_closing;
  std::unique_ptr<ResultsStore> m_store;
  QString m_error;
  bool m_unreachable = false;
  QElapsedTimer m_lastAttempt;
  // The run in hand: whether it is in the store, and its plan's approval.
  bool m_begun = false;
  bool m_approved = false;
};

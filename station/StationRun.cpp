#include "StationRun.h"

#include <QDateTime>
#include <memory>

#include "AttemptLimit.h"
#include "ResultsStore.h"
#include "Spool.h"
#include "VicPort.h"

namespace {

RunDone notRun(TestRecord record, const QString& why) {
  record.outcome = Outcome::Error;
  record.reason = why;
  record.startedMs = QDateTime::currentMSecsSinceEpoch();
  record.endedMs = record.startedMs;
  RunDone done;
  done.record = record;
  done.storeError = why;
  return done;
}

}  // namespace

RunDone carryOutRun(const RunOrder& order, const std::atomic<bool>& stop,
                    const RunProgress& progress, const std::function<void(int runs)>& begun) {
  TestRecord record = newTestRecord(order.plan, order.serial, order.bench);
  QString error;
  bool unreachable = false;
  std::unique_ptr<ResultsStore> store =
      ResultsStore::open(order.database, &error, &unreachable, {StoreAccess::ReadWrite, &stop});
  if (!store && !(unreachable && order.database.kind == DatabaseKind::Postgresql)) {
    return notRun(record, error);
  }
  if (const QString lacking = store ? store->lackingRight(StoreRight::RecordRuns) : QString();
      !lacking.isEmpty()) {
    return notRun(record, lacking);
  }
  RunDone done;
  if (store) {
    record.plan.approved = store->isApproved(record.plan);
    const std::optional<QString> refusal =
        attemptsRefusal(*store, record, order.plan.plan.maxAttempts);
    if (!refusal) {
      return notRun(record, store->lastError());
    }
    if (!refusal->isEmpty()) {
      done.record = record;
      done.refusal = *refusal;
      return done;
    }
  } else {
    done.storeError = error;
  }
  record.startedMs = QDateTime::currentMSecsSinceEpoch();
  if (store && !store->beginRun(record)) {
    if (!store->serverLost()) {
      return notRun(record, store->lastError());
    }
    done.storeError = store->lastError();
    store.reset();
  }
  if (store) {
    begun(store->runCount(record.serial));
  }
  TVicPort port;
  if (port.OpenDriver()) {
    Dulo517Module module(order.moduleAddress, steadyMilliseconds, sleepingPacing());
    RunProgress saving = progress;
    saving.stepFinished = [&](const TestRecord& sofar, int stepIndex) {
      // The run goes on; its whole record is spooled at its end.
      if (store && !store->saveStep(sofar, stepIndex)) {
        done.storeError = store->lastError();
        store.reset();
      }
      if (progress.stepFinished) {
        progress.stepFinished(sofar, stepIndex);
      }
    };
    TestRunner runner(module, hostRunnerClock(), stop, saving);
    runner.run(order.plan.plan, record);
    port.CloseDriver();
  } else {
    endWithClosedPort(record, QString::fromUtf8(TVicPort::StatusText()));
  }
  if (store && store->finishRun(record)) {
    done.runCount = store->runCount(record.serial);
  } else {
    if (store) {
      done.storeError = store->lastError();
    }
    done.spooled = spoolRecord(spoolFolder(), record, order.database, &done.spoolError);
  }
  done.record = record;
  return done;
}

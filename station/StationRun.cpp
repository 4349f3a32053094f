#include "StationRun.h"

#include <QDateTime>
#include <memory>

#include "ResultsStore.h"
#include "VicPort.h"

namespace {

RunDone notRun(TestRecord record, const QString& why) {
  record.outcome = Outcome::Error;
  record.reason = why;
  record.startedMs = QDateTime::currentMSecsSinceEpoch();
  record.endedMs = record.startedMs;
  return {record, 0, why};
}

}  // namespace

RunDone carryOutRun(const RunOrder& order, const std::atomic<bool>& stop,
                    const RunProgress& progress) {
  TestRecord record = newTestRecord(order.plan, order.serial, order.bench);
  QString error;
  const std::unique_ptr<ResultsStore> store = ResultsStore::open(order.database, &error);
  if (!store) {
    return notRun(record, error);
  }
  record.plan.approved = store->isApproved(record.plan);
  record.startedMs = QDateTime::currentMSecsSinceEpoch();
  if (!store->beginRun(record)) {
    return notRun(record, store->lastError());
  }
  RunDone done;
  TVicPort port;
  if (port.OpenDriver()) {
    Dulo517Module module(order.moduleAddress, steadyMilliseconds, sleepingPacing());
    RunProgress saving = progress;
    saving.stepFinished = [&](const TestRecord& sofar, int stepIndex) {
      if (!store->saveStep(sofar, stepIndex)) {
        done.storeError = store->lastError();
      }
      if (progress.stepFinished) {
        progress.stepFinished(sofar, stepIndex);
      }
    };
    TestRunner runner(module, hostRunnerClock(), stop, saving);
    runner.run(order.plan.plan, record);
    port.CloseDriver();
  } else {
    record.outcome = Outcome::Error;
    record.reason = QStringLiteral("the port cannot be opened: %1")
                        .arg(QString::fromUtf8(TVicPort::StatusText()));
    record.endedMs = QDateTime::currentMSecsSinceEpoch();
  }
  if (!store->finishRun(record)) {
    done.storeError = store->lastError();
  }
  done.record = record;
  done.runCount = store->runCount(record.serial);
  return done;
}

// test: one unit held to a plan, its record kept in the results store from
// its first step on, so that a run cut short by a kill or a power cut is
// still there, marked incomplete.
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

#include "CommandLine.h"
#include "CtlCommands.h"
#include "PlanFile.h"
#include "PlanText.h"
#include "ResultsStore.h"
#include "RunStart.h"
#include "SerialNumber.h"
#include "TestRunner.h"
#include "VicPort.h"

namespace {

constexpr int kFailStatus = 1;
constexpr int kBarWidth = 30;

TestRecord newRecord(const CtlRequest& request, const PlanFile& file, const QString& serial) {
  return newTestRecord(file, serial,
                       {request.test.operatorName, request.test.station,
                        QStringLiteral(DULO517_VERSION), request.simulated, request.simulatedUnit});
}

// A bar on standard error, only when it is a terminal; each measurement
// line first clears it.
class ProgressBar {
 public:
  ProgressBar() : m_shown(isatty(fileno(stderr)) != 0) {}

  void show(int done, int planned) {
    if (!m_shown || planned == 0) {
      return;
    }
    const int filled = done * kBarWidth / planned;
    std::fprintf(stderr, "\r[%s%s] %d/%d readings", QByteArray(filled, '#').constData(),
                 QByteArray(kBarWidth - filled, ' ').constData(), done, planned);
    std::fflush(stderr);
  }

  void clear() {
    if (m_shown) {
      std::fputs("\r\033[K", stderr);
      std::fflush(stderr);
    }
  }

 private:
  bool m_shown;
};

QString headerText(const TestRecord& record) {
  QString text = QStringLiteral("run %1\nserial %2, plan %3 version %4, station %5, operator %6\n")
                     .arg(record.runId, record.serial, record.plan.name, record.plan.version,
                          record.station, record.operatorName);
  if (!record.plan.approved) {
    text +=
        QStringLiteral("ENGINEERING RUN - plan not approved (sha256 %1)\n").arg(record.plan.sha256);
  }
  if (record.simulated) {
    text += QStringLiteral("SIMULATED module%1\n")
                .arg(record.simulatedUnit.isEmpty() ? QString()
                                                    : QStringLiteral(": ") + record.simulatedUnit);
  }
  return text;
}

QString verdictText(const TestRecord& record, int runs, const QString& store) {
  QString text = QStringLiteral("verdict: %1").arg(outcomeName(record.outcome.value()));
  if (!record.reason.isEmpty()) {
    text += QStringLiteral(" (%1)").arg(record.reason);
  }
  return text + QStringLiteral("\ntime: %1 s; run %2 of serial %3 in %4\n")
                    .arg(QString::number(double(record.endedMs - record.startedMs) / 1000, 'f', 3))
                    .arg(runs)
                    .arg(record.serial, store);
}

int exitStatus(const TestRecord& record, const StopFlags& stop) {
  switch (record.outcome.value()) {
    case Outcome::Pass:
      return 0;
    case Outcome::Fail:
      return kFailStatus;
    case Outcome::Aborted:
      return statusAfterSignals(stop, kCommandLineErrorStatus);
    case Outcome::Error:
      break;
  }
  return kCommandLineErrorStatus;
}

void runOnModule(const PlanFile& file, uint8_t address, const StopFlags& stop, ResultsStore& store,
                 TestRecord& record) {
  Dulo517Module module(address, steadyMilliseconds, sleepingPacing(), &stop.now);
  ProgressBar bar;
  RunProgress progress;
  progress.stepFinished = [&](const TestRecord& done, int stepIndex) {
    bar.clear();
    for (const MeasurementRecord& measurement : done.measurements) {
      if (measurement.stepIndex == stepIndex) {
        printText(stdout, measurementLine(measurement));
      }
    }
    std::fflush(stdout);
    if (!store.saveStep(done, stepIndex)) {
      reportError(store.lastError());
    }
  };
  progress.readingTaken = [&](int taken, int planned) { bar.show(taken, planned); };
  TestRunner runner(module, hostRunnerClock(), stop.finish, progress);
  runner.run(file.plan, record);
  bar.clear();
}

}  // namespace

int runTest(const CtlRequest& request, uint8_t address, const StopFlags& stop) {
  const PlanRead read = readPlanFile(request.test.planPath);
  if (!read.file) {
    return reportError(read.error);
  }
  const SerialCheck serial = checkSerial(request.test.serial, read.file->plan.serialPattern);
  if (!serial.serial) {
    return reportError(serial.error);
  }
  QString error;
  const std::optional<DatabaseAddress> database =
      DatabaseAddress::resolve(request.test.database, request.simulated, &error);
  if (!database) {
    return reportError(error);
  }
  const std::unique_ptr<ResultsStore> store = ResultsStore::open(*database, &error);
  if (!store) {
    return reportError(error);
  }
  TestRecord record = newRecord(request, *read.file, *serial.serial);
  record.plan.approved = store->isApproved(record.plan);
  record.startedMs = QDateTime::currentMSecsSinceEpoch();
  if (!store->beginRun(record)) {
    return reportError(store->lastError());
  }
  printText(stdout, headerText(record));
  TVicPort port;
  if (port.OpenDriver()) {
    runOnModule(*read.file, address, stop, *store, record);
    port.CloseDriver();
  } else {
    record.outcome = Outcome::Error;
    record.reason = QStringLiteral("the port cannot be opened: %1")
                        .arg(QString::fromUtf8(TVicPort::StatusText()));
    record.endedMs = QDateTime::currentMSecsSinceEpoch();
  }
  if (!store->finishRun(record)) {
    reportError(store->lastError());
    return kCommandLineErrorStatus;
  }
  printText(stdout,
            verdictText(record, store->runCount(record.serial), store->address().display()));
  if (record.outcome == Outcome::Error) {
    reportError(record.reason);
  }
  return exitStatus(record, stop);
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// test: one unit held to a plan, its record kept in the results store from
// its first step on, so that a run cut short by a kill or a power cut is
// still there, marked incomplete.
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

#include "AttemptLimit.h"
#include "CommandLine.h"
#include "CtlCommands.h"
#include "MeasurementText.h"
#include "MessageText.h"
#include "PlanFile.h"
#include "PlanText.h"
#include "ResultsStore.h"
#include "RunStart.h"
#include "SerialNumber.h"
#include "SiteSettings.h"
#include "Spool.h"
#include "TestRunner.h"
#include "VicPort.h"

namespace {

constexpr int kFailStatus = 1;
constexpr int kBarWidth = 30;

// The site's settings give the reference's accuracy; one that cannot be
// read, or a value refused, is warned of and the default taken.
double referenceAccuracyPpm() {
  const SiteSettingsRead site = readSiteSettings();
  for (const QString& problem : site.problems) {
    reportError(QStringLiteral("warning: ") + problem);
  }
  return site.settings.referenceAccuracyPpm;
}

TestRecord newRecord(const CtlRequest& request, const PlanFile& file, const QString& serial) {
  TestRecord record = newTestRecord(
      file, serial,
      {request.test.operatorName, request.test.station, QStringLiteral(DULO517_VERSION),
       request.simulated, request.simulatedUnit, referenceAccuracyPpm(), request.test.workOrder});
  record.engineering = request.test.engineering;
  return record;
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

// The names were held to their rule; the host's name and the login were
// not, and are shown as a message quotes them.
QString headerText(const TestRecord& record) {
  QString text =
      QStringLiteral("run %1\nserial %2, plan %3 version %4, station %5, operator %6\n")
          .arg(record.runId, record.serial, record.plan.name, record.plan.version,
               escapedForMessage(record.station), escapedForMessage(record.operatorName));
  if (!record.workOrder.isEmpty()) {
    text += QStringLiteral("work order %1\n").arg(record.workOrder);
  }
  if (!record.plan.approved) {
    text +=
        QStringLiteral("ENGINEERING RUN - plan not approved (sha256 %1)\n").arg(record.plan.sha256);
  } else if (record.engineering) {
    text += QStringLiteral("ENGINEERING RUN - asked for with --engineering\n");
  }
  if (record.simulated) {
    text += QStringLiteral("SIMULATED module%1\n")
                .arg(record.simulatedUnit.isEmpty()
                         ? QString()
                         : QStringLiteral(": ") + escapedForMessage(record.simulatedUnit));
  }
  return text;
}

// `kept` says where the record is: "run 2 of serial X in STORE", or the spool.
QString verdictText(const TestRecord& record, const QString& kept) {
  QString text = QStringLiteral("verdict: %1").arg(outcomeName(record.outcome.value()));
  if (const QString marginal = marginalText(record); !marginal.isEmpty()) {
    text += QStringLiteral(" (%1)").arg(marginal);
  }
  if (!record.reason.isEmpty()) {
    text += QStringLiteral(" (%1)").arg(record.reason);
  }
  return text +
         QStringLiteral("\ntime: %1 s; %2\n")
             .arg(QString::number(double(record.endedMs - record.startedMs) / 1000, 'f', 3), kept);
}

// Runs kept while the store was away go to it now, when it can be reached;
// what cannot go stays for the next time, with a warning, and a file the
// spool does not trust is named as it is moved aside.
void uploadSpooled(const DatabaseAddress& database, const StopFlags& stop) {
  const SyncResult sync = syncSpool(spoolFolder(), database, &stop.finish);
  if (sync.uploaded > 0) {
    printText(stderr,
              QStringLiteral("%1: %2 spooled runs uploaded\n")
                  .arg(QCoreApplication::applicationName(), QString::number(sync.uploaded)));
  }
  if (!sync.left.isEmpty()) {
    reportError(QStringLiteral("warning: spooled runs not uploaded yet: %1 (%2)")
                    .arg(sync.left.size())
                    .arg(sync.left.first()));
  }
  for (const QString& line : sync.quarantined) {
    reportError(QStringLiteral("warning: not uploaded: ") + line);
  }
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

// Each step goes to the store as it ends, while the store answers; after a
// failed save (store is then let go) the record waits for the run's end.
void runOnModule(const PlanFile& file, uint8_t address, const StopFlags& stop,
                 std::unique_ptr<ResultsStore>& store, TestRecord& record) {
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
    if (store && !store->saveStep(done, stepIndex)) {
      reportError(QStringLiteral("warning: %1; the run goes on and is spooled at its end")
                      .arg(store->lastError()));
      store.reset();
    }
  };
  progress.readingTaken = [&](int taken, int planned) { bar.show(taken, planned); };
  TestRunner runner(module, hostRunnerClock(), stop.finish, progress);
  runner.run(file.plan, record);
  bar.clear();
}

// Finishes the run in the store, or spools it whole when the store is away
// or fails. Where it is kept, for the verdict's line; none when it is in
// neither, which standard error says.
std::optional<QString> keep(const std::unique_ptr<ResultsStore>& store, const TestRecord& record,
                            const DatabaseAddress& database) {
  if (store && store->finishRun(record)) {
    // The count is a second look-up, which a server gone since may not answer.
    const int count = store->runCount(record.serial);
    const QString which =
        count > 0 ? QStringLiteral("run %1 of serial %2").arg(QString::number(count), record.serial)
                  : QStringLiteral("serial ") + record.serial;
    return QStringLiteral("%1 in %2").arg(which, store->address().display());
  }
  if (store) {
    reportError(QStringLiteral("warning: ") + store->lastError());
  }
  QString error;
  if (!spoolRecord(spoolFolder(), record, database, &error)) {
    reportError(error + QStringLiteral("; the whole record is printed on standard output as JSON"));
    return std::nullopt;
  }
  return QStringLiteral("spooled in %1 for %2; 'results sync' or the next test uploads it")
      .arg(spoolFolder(), database.display());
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
  uploadSpooled(*database, stop);
  bool unreachable = false;
  std::unique_ptr<ResultsStore> store =
      ResultsStore::open(*database, &error, &unreachable, {StoreAccess::ReadWrite, &stop.finish});
  // A server away does not stop the line; anything else wrong with the
  // store is the bench's to mend first.
  if (!store && !(unreachable && database->kind == DatabaseKind::Postgresql)) {
    return reportError(error);
  }
  if (const QString lacking = store ? store->lackingRight(StoreRight::RecordRuns) : QString();
      !lacking.isEmpty()) {
    return reportError(lacking);
  }
  TestRecord record = newRecord(request, *read.file, *serial.serial);
  if (store) {
    record.plan.approved = store->isApproved(record.plan);
    const std::optional<QString> refusal =
        attemptsRefusal(*store, record, read.file->plan.maxAttempts);
    if (!refusal) {
      return reportError(store->lastError());
    }
    if (!refusal->isEmpty()) {
      return reportError(*refusal +
                         QStringLiteral("; an engineering run may be made with --engineering"));
    }
  } else {
    reportError(
        QStringLiteral("warning: %1; testing on: the record is spooled, and its plan's approval "
                       "looked up when it is uploaded%2")
            .arg(error, read.file->plan.maxAttempts
                            ? QStringLiteral("; the serial's failed runs cannot be counted "
                                             "against the plan's max_attempts")
                            : QString()));
  }
  record.startedMs = QDateTime::currentMSecsSinceEpoch();
  if (store && !store->beginRun(record)) {
    if (!store->serverLost()) {
      return reportError(store->lastError());
    }
    reportError(
        QStringLiteral("warning: %1; testing on: the record is spooled").arg(store->lastError()));
    store.reset();
  }
  printText(stdout, headerText(record));
  TVicPort port;
  const bool opened = port.OpenDriver();
  if (opened) {
    runOnModule(*read.file, address, stop, store, record);
    port.CloseDriver();
  } else {
    endWithClosedPort(record, QString::fromUtf8(TVicPort::StatusText()));
  }
  const std::optional<QString> kept = keep(store, record, *database);
  printText(stdout, verdictText(record, kept.value_or(QStringLiteral(
                                            "NOT KEPT: neither stored nor spooled; the record "
                                            "follows as JSON"))));
  // A port that would not open has said why on standard error already.
  if (record.outcome == Outcome::Error && opened) {
    reportError(record.reason);
  }
  if (!kept) {
    printText(stdout, QString::fromUtf8(spoolDocument(record, *database) + '\n'));
    return kCommandLineErrorStatus;
  }
  return exitStatus(record, stop);
}

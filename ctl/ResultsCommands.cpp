// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// `results`, `results show`, `results export`, `results init` and `results
// sync`, and the one entry of the commands on the store.
#include <QFile>
#include <QJsonDocument>

#include "CommandLine.h"
#include "CtlCommands.h"
#include "MeasurementExport.h"
#include "RecordJson.h"
#include "RecordText.h"
#include "ResultsText.h"
#include "RunListing.h"
#include "Spool.h"
#include "StoreCommands.h"

namespace {

// Opens the results store with the access a command needs and hands it to the one function that
// carries the command out. The functions here list, show and export runs, writing to standard
// output and returning the command's status. They keep failure apart from an empty result: a
// failed read reports the store's last error, while a read that finds no run gives the status
// below. Sync goes its own way, from the spool folder to the database address.
constexpr int kNothingMatched = 1;

int nothingMatched() {
  // The status reportError() returns is dropped, so an empty result gives 1 whatever an error
  // gives.
  reportError(QStringLiteral("no run matches"));
  return kNothingMatched;
}

// A store the user may only read (an auditor's copy, an archive) serves
// every command that only reads it.
StoreAccess accessOf(StoreCommand command) {
  switch (command) {
    case StoreCommand::List:
    case StoreCommand::Show:
    case StoreCommand::Export:
    case StoreCommand::Summary:
    case StoreCommand::LotReport:
    case StoreCommand::Approvals:
      return StoreAccess::ReadOnly;
    // A certificate's issue is recorded.
    case StoreCommand::Report:
    case StoreCommand::Init:
    case StoreCommand::Sync:
    case StoreCommand::Approve:
    case StoreCommand::Revoke:
      // These commands leave the switch and get write access. So would a new command left out of
      // it, which makes the read-only list the one to extend with care.
      break;
  }
  return StoreAccess::ReadWrite;
}

}  // namespace

int runStoreCommand(const StoreRequest& request) {
  // Sync is handled before the open, because syncSpool() takes the database address rather than an
  // open store.
  if (request.command == StoreCommand::Sync) {
    return runResultsSync(request);
  }
  QString error;
  // The store is owned here and closed when this function returns; the commands borrow it by
  // reference and must not keep it.
  const std::unique_ptr<ResultsStore> store =
      ResultsStore::open(request.database, &error, nullptr, {accessOf(request.command)});
  if (!store) {
    return reportError(error);
  }
  switch (request.command) {
    case StoreCommand::List:
      return runResultsList(*store, request);
    case StoreCommand::Show:
      return runResultsShow(*store, request);
    case StoreCommand::Export:
      return runResultsExport(*store, request);
    case StoreCommand::Summary:
      return runResultsSummary(*store, request);
    case StoreCommand::Sync:
      break;
    // Nothing is left to do beyond the read-write open above, so only the address and the schema
    // version are reported.
    case StoreCommand::Init:
      printText(stdout, QStringLiteral("%1: schema version %2\n")
                            .arg(store->address().display(),
                                 QString::number(ResultsStore::kSchemaVersion)));
      return 0;
    case StoreCommand::Report:
      return runReport(*store, request);
    case StoreCommand::LotReport:
      return runLotReport(*store, request);
    case StoreCommand::Approve:
      return runPlanApprove(*store, request);
    case StoreCommand::Approvals:
      return runPlanApprovals(*store, request);
    case StoreCommand::Revoke:
      return runPlanRevoke(*store, request);
  }
  return reportError(QStringLiteral("unknown command"));
}

int runResultsList(ResultsStore& store, const StoreRequest& request) {
  // No value means the listing failed; an empty list means it worked and matched nothing.
  const auto runs = store.listRuns(request.filter);
  if (!runs) {
    return reportError(store.lastError());
  }
  if (runs->empty()) {
    return nothingMatched();
  }
  // A QFile opened on an existing FILE* does not close it, so stdout stays usable after this
  // object is gone.
  QFile output;
  output.open(stdout, QIODevice::WriteOnly);
  writeRunList(output, *runs, request.format);
  return 0;
}

int runResultsShow(ResultsStore& store, const StoreRequest& request) {
  const auto record = store.loadRun(request.runId);
  if (!record) {
    return reportError(store.lastError());
  }
  const int runsOfSerial = store.runCount(record->serial);
  QFile output;
  output.open(stdout, QIODevice::WriteOnly);
  if (request.format == ResultsFormat::Json) {
    QJsonObject json = recordToJson(*record);
    // The count is not a property of the record: it comes from the separate query above, which
    // needs the serial of the loaded run.
    json.insert(QStringLiteral("runs_of_serial"), runsOfSerial);
    output.write(jsonForTerminal(QJsonDocument(json).toJson()));
  } else {
    output.write(recordText(*record, runsOfSerial).toUtf8());
  }
  return 0;
}

int runResultsExport(ResultsStore& store, const StoreRequest& request) {
  QFile output;
  output.open(stdout, QIODevice::WriteOnly);
  // The header goes out before the first row is read, so an export without a match still prints a
  // header, and then returns 1.
  output.write(measurementCsvHeader().toUtf8());
  bool any = false;
  const bool read = store.forEachMeasurement(
      request.filter,
      [&](const MeasurementRow& row) {
        any = true;
        // QIODevice::write() gives -1 on failure, which turns into false here.
        return output.write(measurementCsvLine(row).toUtf8()) >= 0;
      },
      ResultsStore::SweepRows::Points);
  // Checked before the row flag: a read that breaks off after some rows is an error, even though
  // those rows may already be printed.
  if (!read) {
    return reportError(store.lastError());
  }
  return any ? 0 : nothingMatched();
}

int runResultsSync(const StoreRequest& request) {
  const SyncResult sync = syncSpool(spoolFolder(), request.database);
  printText(stdout, QStringLiteral("uploaded %1, there already %2, left %3, quarantined %4 in %5\n")
                        .arg(sync.uploaded)
                        .arg(sync.present)
                        .arg(sync.left.size())
                        .arg(sync.quarantined.size())
                        .arg(spoolFolder()));
  for (const QString& line : sync.left + sync.quarantined) {
    reportError(line);
  }
  // One entry left or quarantined is enough for the error status, even if others were uploaded;
  // entries already there do not count against it.
  return sync.left.isEmpty() && sync.quarantined.isEmpty() ? 0 : kCommandLineErrorStatus;
}

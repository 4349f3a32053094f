// `report RUN --output FILE.pdf`: a run's certificate, written whole or not
// at all, never over a file already there.
#include <QDateTime>

#include "CertificateFile.h"
#include "CommandLine.h"
#include "CtlCommands.h"
#include "StoreCommands.h"

int runReport(ResultsStore& store, const StoreRequest& request) {
  const auto record = store.loadRun(request.runId);
  if (!record) {
    return reportError(store.lastError());
  }
  const CertificateInput input{*record, earlierRuns(store, *record),
                               QDateTime::currentMSecsSinceEpoch()};
  QString error;
  if (!writeCertificateFile(input, request.outputPath, &error)) {
    return reportError(error + QStringLiteral("; give another --output"));
  }
  printText(
      stdout,
      QStringLiteral("%1: certificate %2 of run %3, serial %4, %5\n")
          .arg(request.outputPath, reportNumber(record->runId), record->runId, record->serial,
               record->outcome ? outcomeName(*record->outcome) : QStringLiteral("INCOMPLETE")));
  return 0;
}

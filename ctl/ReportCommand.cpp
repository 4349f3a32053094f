// `report RUN --output FILE.pdf`, a run's certificate, and `report --since
// DATE ... --output FILE.pdf`, a lot's report. Each PDF is written whole or
// not at all, never over a file already there (NewPdfFile.h).
#include <QDateTime>
#include <QHash>

#include "CertificateFile.h"
#include "CommandLine.h"
#include "CtlCommands.h"
#include "LotReport.h"
#include "LotSummary.h"
#include "NewPdfFile.h"
#include "StoreCommands.h"

namespace {

// The lot's runs with their measurements, as records of what a lot's
// report reads (no steps, no sweeps).
std::optional<std::vector<TestRecord>> lotRuns(ResultsStore& store, const RunFilter& filter) {
  const auto runs = store.listRuns(filter);
  if (!runs) {
    return std::nullopt;
  }
  std::vector<TestRecord> lot;
  QHash<QString, size_t> index;
  for (const RunSummary& run : *runs) {
    index.insert(run.runId, lot.size());
    TestRecord record;
    record.runId = run.runId;
    record.serial = run.serial;
    record.plan = run.plan;
    record.station = run.station;
    record.simulated = run.simulated;
    record.startedMs = run.startedMs;
    record.endedMs = run.endedMs;
    record.outcome = run.outcome;
    lot.push_back(record);
  }
  const bool read = store.forEachMeasurement(filter, [&](const MeasurementRow& row) {
    const auto at = index.constFind(row.run.runId);
    if (at != index.constEnd()) {
      lot[*at].measurements.push_back(row.measurement);
    }
    return true;
  });
  if (!read) {
    return std::nullopt;
  }
  return lot;
}

}  // namespace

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

int runLotReport(ResultsStore& store, const StoreRequest& request) {
  const auto runs = lotRuns(store, request.filter);
  if (!runs) {
    return reportError(store.lastError());
  }
  LotReportInput input;
  input.runs = *runs;
  input.sinceMs = request.filter.sinceMs.value_or(0);
  input.untilMs = request.filter.untilMs;
  input.planName = request.filter.planName;
  input.station = request.filter.station;
  input.includeEngineering = request.includeEngineering;
  input.includeSimulated = request.includeSimulated;
  input.issuedMs = QDateTime::currentMSecsSinceEpoch();
  QString error;
  const bool written = writeNewPdf(
      request.outputPath,
      [&](QIODevice& output, QString* why) { return writeLotReport(input, output, why); }, &error);
  if (!written) {
    return reportError(error + QStringLiteral("; give another --output"));
  }
  const LotSummary lot = summarizeLot(selectLotRuns(input).counted);
  printText(stdout, QStringLiteral("%1: lot report, units tested %2, attempts %3\n")
                        .arg(request.outputPath, QString::number(lot.units),
                             QString::number(lot.attempts)));
  return 0;
}

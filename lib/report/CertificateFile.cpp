#include "CertificateFile.h"

#include "NewPdfFile.h"

std::vector<EarlierRun> earlierRuns(ResultsStore& store, const TestRecord& record) {
  RunFilter filter;
  filter.serial = record.serial;
  filter.untilMs = record.startedMs + 1;
  std::vector<EarlierRun> earlier;
  for (const RunSummary& run : store.listRuns(filter).value_or(std::vector<RunSummary>{})) {
    if (run.runId != record.runId) {
      earlier.push_back({run.runId, run.startedMs, run.outcome, run.plan.name, run.plan.version});
    }
  }
  return earlier;
}

bool writeCertificateFile(const CertificateInput& input, const QString& path, QString* error) {
  return writeNewPdf(
      path, [&](QIODevice& output, QString* why) { return writeCertificate(input, output, why); },
      error);
}

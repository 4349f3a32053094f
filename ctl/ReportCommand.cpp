// `report RUN --output FILE.pdf`, a run's certificate, and `report --since
// DATE ... --output FILE.pdf`, a lot's report. The PDF is written beside its
// place under a name of its own and linked into place only when whole, so
// that a failed write leaves nothing, and a file already there is never
// replaced.
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <functional>

#include "Certificate.h"
#include "CommandLine.h"
#include "CtlCommands.h"
#include "LotReport.h"
#include "LotSummary.h"
#include "StoreCommands.h"

namespace {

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

// Puts the written file under its name, which must still be free: a hard
// link, which fails when the name is taken where a rename would replace.
// A file system without hard links (a FAT memory stick) gets a copy made
// under the new name only, removed again if it cannot be made whole.
bool placeWhole(QFile& written, const QString& path, QString* error) {
  const QByteArray name = QFile::encodeName(path);
  if (link(QFile::encodeName(written.fileName()).constData(), name.constData()) == 0) {
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) {
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  QFile copy(path);
  if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    *error = copy.errorString();
    return false;
  }
  if (!written.seek(0) || copy.write(written.readAll()) != written.size() || !copy.flush() ||
      fsync(copy.handle()) != 0) {
    *error = copy.errorString();
    copy.remove();
    return false;
  }
  return true;
}

// Writes the PDF that `write` makes beside `path` under a name of its own,
// then puts it in place. 0, or 2 with the reason on standard error.
int writeNewPdf(const QString& path, const std::function<bool(QIODevice&, QString*)>& write) {
  const QFileInfo target(path);
  if (target.exists() || target.isSymLink()) {
    return reportError(
        QStringLiteral("%1 exists already; give another --output or move it away").arg(path));
  }
  QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                      QStringLiteral(".XXXXXX"));
  if (!file.open()) {
    return reportError(QStringLiteral("cannot write %1: %2; choose another --output")
                           .arg(path, file.errorString()));
  }
  // Readable as any new file of the user's is, not only by the user as a
  // temporary file is.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(file.handle(), 0666 & ~mask);
  QString error;
  if (!write(file, &error) || !file.flush() || fsync(file.handle()) != 0) {
    return reportError(QStringLiteral("cannot write %1: %2")
                           .arg(path, error.isEmpty() ? file.errorString() : error));
  }
  if (!placeWhole(file, target.absoluteFilePath(), &error)) {
    return reportError(QStringLiteral("cannot write %1: %2").arg(path, error));
  }
  return 0;
}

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
  const int status = writeNewPdf(request.outputPath, [&](QIODevice& output, QString* error) {
    return writeCertificate(input, output, error);
  });
  if (status != 0) {
    return status;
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
  const int status = writeNewPdf(request.outputPath, [&](QIODevice& output, QString* error) {
    return writeLotReport(input, output, error);
  });
  if (status != 0) {
    return status;
  }
  const LotSummary lot = summarizeLot(selectLotRuns(input).counted);
  printText(stdout, QStringLiteral("%1: lot report, units tested %2, attempts %3\n")
                        .arg(request.outputPath)
                        .arg(lot.units)
                        .arg(lot.attempts));
  return 0;
}

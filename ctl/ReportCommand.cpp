// `report RUN --output FILE.pdf`: a run's certificate. The PDF is written
// beside its place under a name of its own and linked into place only when
// whole, so that a failed write leaves nothing, and a file already there is
// never replaced.
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>

#include "Certificate.h"
#include "CommandLine.h"
#include "CtlCommands.h"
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

}  // namespace

int runReport(ResultsStore& store, const StoreRequest& request) {
  const auto record = store.loadRun(request.runId);
  if (!record) {
    return reportError(store.lastError());
  }
  const QFileInfo target(request.outputPath);
  if (target.exists() || target.isSymLink()) {
    return reportError(QStringLiteral("%1 exists already; give another --output or move it away")
                           .arg(request.outputPath));
  }
  const CertificateInput input{*record, earlierRuns(store, *record),
                               QDateTime::currentMSecsSinceEpoch()};
  QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                      QStringLiteral(".XXXXXX"));
  if (!file.open()) {
    return reportError(QStringLiteral("cannot write %1: %2; choose another --output")
                           .arg(request.outputPath, file.errorString()));
  }
  // Readable as any new file of the user's is, not only by the user as a
  // temporary file is.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(file.handle(), 0666 & ~mask);
  QString error;
  if (!writeCertificate(input, file, &error) || !file.flush() || fsync(file.handle()) != 0) {
    return reportError(QStringLiteral("cannot write %1: %2")
                           .arg(request.outputPath, error.isEmpty() ? file.errorString() : error));
  }
  // link() fails when the name is taken, where a rename would replace.
  if (link(QFile::encodeName(file.fileName()).constData(),
           QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
    return reportError(QStringLiteral("cannot write %1: %2")
                           .arg(request.outputPath, QString::fromLocal8Bit(std::strerror(errno))));
  }
  printText(
      stdout,
      QStringLiteral("%1: certificate %2 of run %3, serial %4, %5\n")
          .arg(request.outputPath, reportNumber(record->runId), record->runId, record->serial,
               record->outcome ? outcomeName(*record->outcome) : QStringLiteral("INCOMPLETE")));
  return 0;
}

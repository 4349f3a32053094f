#include "CertificateFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>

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
  const QFileInfo target(path);
  if (target.exists() || target.isSymLink()) {
    *error = QStringLiteral("%1 exists already").arg(path);
    return false;
  }
  QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                      QStringLiteral(".XXXXXX"));
  if (!file.open()) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
  }
  // Readable as any new file of the user's is, not only by the user as a
  // temporary file is.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(file.handle(), 0666 & ~mask);
  QString why;
  if (!writeCertificate(input, file, &why) || !file.flush() || fsync(file.handle()) != 0) {
    *error =
        QStringLiteral("cannot write %1: %2").arg(path, why.isEmpty() ? file.errorString() : why);
    return false;
  }
  // link() fails when the name is taken, where a rename would replace.
  if (link(QFile::encodeName(file.fileName()).constData(),
           QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
    *error = QStringLiteral("cannot write %1: %2")
                 .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  return true;
}

#include "NewPdfFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>

namespace {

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

}  // namespace

bool writeNewPdf(const QString& path, const std::function<bool(QIODevice&, QString*)>& write,
                 QString* error) {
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
  if (!write(file, &why) || !file.flush() || fsync(file.handle()) != 0) {
    *error =
        QStringLiteral("cannot write %1: %2").arg(path, why.isEmpty() ? file.errorString() : why);
    return false;
  }
  if (!placeWhole(file, target.absoluteFilePath(), &why)) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, why);
    return false;
  }
  return true;
}

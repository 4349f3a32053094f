#include "NewPdfFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "UserFile.h"

namespace {

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A file system without hard links (a FAT memory stick) gets the bytes
// written under the new name only, removed again if they cannot be made
// whole.
bool copyWhole(const QByteArray& path, const QByteArray& bytes, QString* error) {
  const FileHandle copy(::open(
      path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode()));
  if (!copy.isOpen()) {
    *error = lastError();
    return false;
  }
  if (!writeAll(copy.get(), bytes) || !syncToDisk(copy.get())) {
    *error = lastError();
    ::unlink(path.constData());
    return false;
  }
  return true;
}

// The bytes written whole and synced beside their place, then put under
// their name, which must still be free: a hard link, which fails when the
// name is taken where a rename would replace.
bool placeWhole(const QString& path, const QByteArray& bytes, QString* error) {
  const QFileInfo target(path);
  QByteArray temporary = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") +
                                           target.fileName() + QStringLiteral(".XXXXXX"));
  const FileHandle written(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!written.isOpen()) {
    *error = lastError();
    return false;
  }
  // Readable as any new file of the user's is, not only by the user as a
  // temporary file is.
  bool placed = ::fchmod(written.get(), newFileMode()) == 0 && writeAll(written.get(), bytes) &&
                syncToDisk(written.get());
  const QByteArray name = QFile::encodeName(path);
  if (!placed) {
    *error = lastError();
  } else if (::link(temporary.constData(), name.constData()) != 0) {
    if (errno == EPERM || errno == EOPNOTSUPP) {
      placed = copyWhole(name, bytes, error);
    } else {
      *error = errno == EEXIST ? QStringLiteral("it exists already") : lastError();
      placed = false;
    }
  }
  ::unlink(temporary.constData());
  if (placed) {
    syncFolder(target.absolutePath());
  }
  return placed;
}

}  // namespace

bool writeNewPdf(const QString& path, const std::function<bool(QIODevice&, QString*)>& write,
                 QString* error) {
  const QFileInfo target(path);
  if (target.exists() || target.isSymLink()) {
    *error = QStringLiteral("%1 exists already").arg(path);
    return false;
  }
  // Made in memory, where a write cannot fail half-way unseen (QPdfWriter
  // does not look at what its device's writes return), then written with
  // each write's result checked.
  QBuffer pdf;
  pdf.open(QIODevice::WriteOnly);
  QString why;
  if (!write(pdf, &why) || !placeWhole(target.absoluteFilePath(), pdf.data(), &why)) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, why);
    return false;
  }
  return true;
}

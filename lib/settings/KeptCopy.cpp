#include "KeptCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "UserFile.h"

namespace {

QString stateHome() {
  QString fromEnvironment = qEnvironmentVariable("XDG_STATE_HOME");
  // The XDG rule: a relative path is ignored.
  if (QDir::isAbsolutePath(fromEnvironment)) {
    return fromEnvironment;
  }
  return QDir::home().filePath(QStringLiteral(".local/state"));
}

// One copy per file, named after its path; the unfinished one beside it.
QString copyPath(const QString& path, const char* suffix) {
  const QByteArray digest =
      QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256).toHex();
  return QDir(keptCopyFolder()).filePath(QString::fromLatin1(digest + suffix));
}

QString finishedCopy(const QString& path) { return copyPath(path, ".old"); }

QString unfinishedCopy(const QString& path) { return copyPath(path, ".new"); }

// The copy's first line: the file it was taken of, since the path may have
// been given another file meanwhile.
QByteArray identity(const struct stat& status) {
  return QByteArray::number(static_cast<qulonglong>(status.st_dev)) + ' ' +
         QByteArray::number(static_cast<qulonglong>(status.st_ino)) + '\n';
}

// The copies hold the user's settings: the folder is for the user alone.
bool makePrivateFolder(const QString& folder) {
  return QDir().mkpath(QFileInfo(folder).path()) &&
         (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST);
}

bool writeUnfinished(const QString& unfinished, const QByteArray& bytes) {
  const FileHandle copy(::open(QFile::encodeName(unfinished).constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  return copy.isOpen() && overwriteWhole(copy.get(), bytes);
}

bool removeFile(const QString& path) {
  return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

}  // namespace

QString keptCopyFolder() { return QDir(stateHome()).filePath(QStringLiteral("dulo517")); }

bool keepOldCopy(const QString& path, const struct stat& status, const QByteArray& old) {
  const QString unfinished = unfinishedCopy(path);
  // Renamed only once whole, so that a copy that is there is a whole one.
  if (makePrivateFolder(keptCopyFolder()) && writeUnfinished(unfinished, identity(status) + old) &&
      ::rename(QFile::encodeName(unfinished).constData(),
               QFile::encodeName(finishedCopy(path)).constData()) == 0 &&
      syncFolder(keptCopyFolder())) {
    return true;
  }
  removeFile(unfinished);
  return false;
}

void dropOldCopy(const QString& path) { removeFile(finishedCopy(path)); }

bool hasOldCopy(const QString& path) {
  return QFileInfo::exists(finishedCopy(path)) || QFileInfo::exists(unfinishedCopy(path));
}

bool putBackOldCopy(const QString& path, int descriptor, const struct stat& status) {
  if (!hasOldCopy(path)) {
    return true;
  }
  // An unfinished copy was never relied on: the file was not yet touched.
  if (!removeFile(unfinishedCopy(path))) {
    return false;
  }
  const OpenedFile copy = openRegularFile(finishedCopy(path), O_RDONLY);
  if (!copy.handle.isOpen()) {
    return !QFileInfo::exists(finishedCopy(path));
  }
  const std::optional<QByteArray> content = readWhole(copy.handle.get());
  if (!content) {
    return false;
  }
  const QByteArray file = identity(status);
  if (content->startsWith(file) && !overwriteWhole(descriptor, content->sliced(file.size()))) {
    return false;
  }
  dropOldCopy(path);
  return true;
}

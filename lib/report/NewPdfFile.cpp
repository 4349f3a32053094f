// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "NewPdfFile.h"

#include <fcntl.h>
#include <stdio.h>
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

// A file system that cannot rename without replacing gets the bytes written
// under the new name only, removed again if they cannot be made whole.
bool copyWhole(const QByteArray& path, const QByteArray& bytes, QString* error) {
  const FileHandle copy(::open(
      path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode()));
  if (!copy.isOpen()) {
    *error = errno == EEXIST ? QStringLiteral("it exists already") : lastError();
    return false;
  }
  if (!writeAll(copy.get(), bytes) || !syncToDisk(copy.get())) {
    *error = lastError();
    ::unlink(path.constData());
    return false;
  }
  return true;
}

}  // namespace

PendingPdf::~PendingPdf() {
  if (!m_hidden.isEmpty()) {
    ::unlink(m_hidden.constData());
  }
}

bool PendingPdf::write(const QString& path, const PdfMaker& make, QString* error) {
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
  if (!make(pdf, &why)) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, why);
    return false;
  }
  m_path = path;
  m_bytes = pdf.data();
  QByteArray hidden = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") +
                                        target.fileName() + QStringLiteral(".XXXXXX"));
  const FileHandle written(::mkostemp(hidden.data(), O_CLOEXEC));
  if (!written.isOpen()) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, lastError());
    return false;
  }
  m_hidden = hidden;
  // Readable as any new file of the user's is, not only by the user as a
  // temporary file is.
  if (::fchmod(written.get(), newFileMode()) != 0 || !writeAll(written.get(), m_bytes) ||
      !syncToDisk(written.get())) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, lastError());
    return false;
  }
  return true;
}

// A rename that fails when the name is taken, where a plain rename would
// replace; on a file system without one (NFS), a second copy.
bool PendingPdf::place(QString* error) {
  const QFileInfo target(m_path);
  const QByteArray name = QFile::encodeName(target.absoluteFilePath());
  QString why;
  bool placed = ::renameat2(AT_FDCWD, m_hidden.constData(), AT_FDCWD, name.constData(),
                            RENAME_NOREPLACE) == 0;
  if (placed) {
    m_hidden.clear();
  } else if (errno == EINVAL || errno == ENOSYS) {
    placed = copyWhole(name, m_bytes, &why);
  } else {
    why = errno == EEXIST ? QStringLiteral("it exists already") : lastError();
  }
  if (!placed) {
    *error = QStringLiteral("cannot write %1: %2").arg(m_path, why);
    return false;
  }
  syncFolder(target.absolutePath());
  return true;
}

bool writeNewPdf(const QString& path, const PdfMaker& make, QString* error) {
  PendingPdf pdf;
  return pdf.write(path, make, error) && pdf.place(error);
}

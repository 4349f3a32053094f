#include "SettingsLocation.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "FileReplace.h"

namespace {

const QString kFileName = QStringLiteral("dulo517.ini");
const QString kConfigFolderName = QStringLiteral("dulo517");

// access() rather than the mode bits: it knows root, read-only mounts and
// immutable files.
bool mayWrite(const QString& path) {
  return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool mayAddFilesTo(const QString& folder) {
  return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

}  // namespace

QString settingsFilePath(const QString& programFolder, const QString& configFolder) {
  QString beside = QDir(programFolder).filePath(kFileName);
  if (mayAddFilesTo(programFolder) || (QFileInfo(beside).isFile() && mayWrite(beside))) {
    return beside;
  }
  QString inConfig = QDir(configFolder).filePath(kFileName);
  if (QFileInfo::exists(inConfig)) {
    return inConfig;
  }
  QFile stored(beside);
  if (!stored.exists()) {
    QDir().mkpath(configFolder);
    return inConfig;
  }
  // Unreadable, the copy beside the executable holds nothing to start from.
  if (!stored.open(QIODevice::ReadOnly)) {
    QDir().mkpath(configFolder);
    return inConfig;
  }
  const QByteArray bytes = stored.readAll();
  if (stored.error() == QFileDevice::NoError && QDir().mkpath(configFolder) &&
      replaceFile(inConfig, bytes)) {
    return inConfig;
  }
  return beside;
}

QString settingsFilePath() {
  const QString configHome =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString programFolder = QCoreApplication::applicationDirPath();
  // Without a home there is no configuration folder either.
  if (configHome.isEmpty()) {
    return QDir(programFolder).filePath(kFileName);
  }
  return settingsFilePath(programFolder, QDir(configHome).filePath(kConfigFolderName));
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsLocation.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "FileReplace.h"
#include "IniFile.h"

namespace {

const QString kFileName = QStringLiteral("dulo517.ini");
const QString kConfigFolderName = QStringLiteral("dulo517");
const QString kSiteFolder = QStringLiteral("/etc/dulo517");

// access() rather than the mode bits: it knows root, read-only mounts and
// immutable files.
bool mayWrite(const QString& path) {
  return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool mayAddFilesTo(const QString& folder) {
  return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// Installed, the driver libraries are in a library folder of the tester's
// own beside the program's folder; a build folder, a folder the program was
// copied into and a test's folder have none.
bool isInstalled(const QString& programFolder) {
  const QDir drivers(QDir(programFolder).filePath(QStringLiteral(DULO517_INSTALLED_DRIVER_DIR)));
  return !drivers.entryList({QStringLiteral("libportlib_*.so*")}, QDir::Files).isEmpty();
}

}  // namespace

QString settingsFilePath(const QString& programFolder, const QString& configFolder,
                         const QString& siteFolder) {
  QString beside = QDir(programFolder).filePath(kFileName);
  const bool installed = isInstalled(programFolder);
  const bool mayWriteBeside =
      mayAddFilesTo(programFolder) || (QFileInfo(beside).isFile() && mayWrite(beside));
  if (!installed && mayWriteBeside) {
    return beside;
  }
  QString inConfig = QDir(configFolder).filePath(kFileName);
  if (QFileInfo::exists(inConfig)) {
    return inConfig;
  }
  QDir().mkpath(configFolder);
  if (installed) {
    // Read as it is, so that nothing is ever written there; text that is no
    // settings file, or that another program is writing, is not copied.
    const FileRead site = IniFile(QDir(siteFolder).filePath(kFileName)).readAsIs();
    if (site.state == FileRead::State::Read && !site.unlocked) {
      // Without the copy the user has the built-in defaults, and saving says why.
      replaceFile(inConfig, site.bytes);
    }
    return inConfig;
  }
  // Missing or unreadable, the file beside the executable holds nothing to
  // start from.
  const FileRead stored = readUserFile(beside);
  if (stored.state != FileRead::State::Read || replaceFile(inConfig, stored.bytes).written) {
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
  return settingsFilePath(programFolder, QDir(configHome).filePath(kConfigFolderName), kSiteFolder);
}

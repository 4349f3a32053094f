// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TesterSettings.h"

#include <QFileInfo>

#include "IniFile.h"

namespace {

// Loads and stores two setup values in one section of an INI file, taking both from a single read
// and saving both in a single replacement.
const QString kSetupSection = QStringLiteral("Setup");
const QString kAddressKey = QStringLiteral("Address");
const QString kDacKey = QStringLiteral("DAC data");

// An unreadable file takes precedence over a notice; trimmed() drops the space left behind when
// there is no reason.
QString messageAbout(const QString& path, const FileRead& file) {
  const QString fullPath = QFileInfo(path).absoluteFilePath();
  if (file.state == FileRead::State::Unreadable) {
    return QStringLiteral("Settings not read from %1, the defaults are used. %2")
        .arg(fullPath, file.reason)
        .trimmed();
  }
  return file.notice.isEmpty() ? QString() : fullPath + QStringLiteral(": ") + file.notice;
}

}  // namespace

TesterSettingsRead readTesterSettings(const QString& path) {
  const FileRead file = IniFile(path).read();
  const TesterSettings defaults;
  // Each key falls back on its own: a file with only Address still yields the default for DAC
  // data.
  return {{IniFile::valueIn(file.bytes, kSetupSection, kAddressKey, defaults.address),
           IniFile::valueIn(file.bytes, kSetupSection, kDacKey, defaults.dac)},
          messageAbout(path, file)};
}

void writeTesterSettings(const QString& path, const TesterSettings& settings) {
  // An IniWriteError passes through to the caller.
  IniFile(path).writeStrings(kSetupSection,
                             {{kAddressKey, settings.address}, {kDacKey, settings.dac}});
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the tester keeps in its settings file: the address and the DAC code,
// each as the user typed it, in section Setup.
#pragma once

#include <QString>

struct TesterSettings {
  QString address = QStringLiteral("240");
  QString dac = QStringLiteral("2048");
};

struct TesterSettingsRead {
  TesterSettings settings;
  // What the user should be told about the file, in one line: why it was
  // not read and the defaults are used, or what happened while it was read;
  // empty when there is nothing to tell.
  QString message;
};

// The stored texts; a missing or unreadable file, section or key gives the
// default of that key.
TesterSettingsRead readTesterSettings(const QString& path);

// Both keys in one replacement of the file: never one without the other.
// Throws IniWriteError, leaving the file as it was, when it cannot be written
// (a file that was not read is not written either).
void writeTesterSettings(const QString& path, const TesterSettings& settings);

// What the tester keeps in its settings file: the address and the DAC code,
// each as the user typed it, in section Setup.
#pragma once

#include <QString>

struct TesterSettings {
  QString address = QStringLiteral("240");
  QString dac = QStringLiteral("2048");
};

// The stored texts; a missing or unreadable file, section or key gives the
// default of that key.
TesterSettings readTesterSettings(const QString& path);

// Both keys in one replacement of the file: never one without the other.
// Throws IniWriteError, leaving the file as it was, when it cannot be written.
void writeTesterSettings(const QString& path, const TesterSettings& settings);

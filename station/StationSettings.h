// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the station remembers between starts, in station.ini in the user's
// configuration folder (~/.config/dulo517, after XDG_CONFIG_HOME), written
// with the project's safe replacement of a settings file: the plan last
// opened, the operator, the work order, the database address given with
// --database, where the window was and whether full screen, and what the
// scanner ends a scan with; and, set by hand, when the line's shifts begin.
// The line lead's choices, the shifts, the badges (OperatorSignIn.h) and the
// verdict sound (VerdictSound.h), are read but never written: every key the
// station does not write is kept as it was.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTime>

#include "OperatorSignIn.h"
#include "ScanInput.h"
#include "VerdictSound.h"

struct StationSettings {
  QString planPath;
  QString operatorName;
  QString database;
  // QWidget::saveGeometry()'s bytes.
  QByteArray geometry;
  // F11's full screen.
  bool fullScreen = false;
  ScanTerminator terminator = ScanTerminator::Enter;
  // ShiftStarts=06:00,14:00,22:00, local times in order; empty: one shift,
  // the day. Set by hand: the station reads it and never writes it.
  QList<QTime> shiftStarts{};
  std::vector<Badge> badges = {};
  VerdictSoundSetting sound = {};
  // The work order the line lead set; empty: none.
  QString workOrder{};
};

struct StationSettingsRead {
  StationSettings settings;
  // Why the file was not read, or what happened while it was; empty when
  // there is nothing to tell.
  QString message;
};

// Empty when the user has no home, and so no configuration folder.
QString stationSettingsPath();

StationSettingsRead readStationSettings(const QString& path);
// Every key in one replacement of the file; throws IniWriteError, leaving
// the file as it was, when it cannot be written.
void writeStationSettings(const QString& path, const StationSettings& settings);

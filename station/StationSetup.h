// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the station window starts with: from its command line, else what it
// remembered, else the defaults.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <cstdint>
#include <optional>

#include "DatabaseAddress.h"
#include "SiteSettings.h"
#include "StationSettings.h"

struct StationSetup {
  // Empty: none yet; File > Open plan chooses one.
  QString planPath;
  // Empty: asked at start.
  QString operatorName;
  // --database as given; empty: DULO517_DATABASE, then the remembered
  // address, then the default store.
  QString databaseOption;
  // Empty: the host's name.
  QString station;
  bool simulated = false;
  QString simulatedUnit;
  uint8_t moduleAddress = 0;
  // station.ini; empty: nothing is remembered.
  QString settingsPath;
  // The site-wide site.ini, the only file whose locks hold. No option sets
  // it: a lock the bench user could point elsewhere would lock nothing.
  QString siteFile = kSiteSettingsFile;
};

// --plan FILE, --operator NAME, --database ADDRESS, --station NAME.
void addStationOptions(QCommandLineParser& parser);
// The options given; --plan's path made absolute so that it is remembered
// whatever the folder the next start is in.
StationSetup readStationOptions(const QCommandLineParser& parser);
// Why --operator or --station, when given, is no name once trimmed
// (NameText.h): blank, too long, unprintable; for the command line to fail
// with. Empty when each is a name or not given.
QString stationOptionsProblem(const QCommandLineParser& parser);

// --database's text, else DULO517_DATABASE's, else the remembered one, else
// the default store; none, with *error one line, for text that is no
// address.
std::optional<DatabaseAddress> stationDatabase(const QString& option, const QString& remembered,
                                               bool simulated, QString* error);

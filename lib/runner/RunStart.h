// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A new run's record, before anything is measured: its id, the unit, the
// plan and the bench. Every front end starts its runs here, so that the
// command line and the station window keep the same records.
#pragma once

#include <QString>

#include "PlanFile.h"
#include "TestRecord.h"

struct RunBench {
  // As typed; empty: the login's name (loginName()).
  QString operatorName;
  // Empty: the host's name.
  QString station;
  QString programVersion;
  bool simulated = false;
  // The simulated unit's options, as given.
  QString simulatedUnit;
  // The reference oscillator's stated accuracy, +/- ppm, from the site's
  // settings (readSiteSettings()), which the front end reads.
  double referenceAccuracyPpm = 0;
  // The work order or lot the line lead set; empty: none.
  QString workOrder{};
};

// The account that runs the program: its name, or "uid 1234" for a user
// with no entry in the user database.
QString loginName();

// A fresh run id, the serial, the plan's identity and text, and the bench;
// not approved until the store says so, no times and no outcome yet.
TestRecord newTestRecord(const PlanFile& file, const QString& serial, const RunBench& bench);

// Ends a run before its first step, as ERROR: the port the module is on
// cannot be opened, for the reason the driver gives.
void endWithClosedPort(TestRecord& record, const QString& driverStatus);

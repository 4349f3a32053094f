// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What dulo517-station and dulo517-station-sim share once their command line
// is read: the application, the operator asked for when nobody is known,
// the window, and the end of the program once the window has closed (after
// any run has ended as ABORTED).
#pragma once

#include "StationSetup.h"

// The module's address is the tester's own, from its settings file.
int runStation(int& argc, char* argv[], StationSetup setup);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the tester keeps its settings file, dulo517.ini.
#pragma once

#include <QString>

// A program that runs from a folder of its own (a build folder, a folder it
// was copied into) keeps the file beside the executable wherever it can be
// written there. One whose folder takes no new files and holds no writable
// dulo517.ini keeps it in the user's configuration folder, which starts as a
// copy of the one beside the executable when there is one; when the copy
// cannot be made, the file beside the executable, which is read but cannot
// be written.
//
// An installed program, whose driver libraries live in the tester's library
// folder beside its own (../lib/<triplet>/dulo517), never writes into its own
// folder, whoever runs it, root too, and reads nothing there: it keeps the
// file in the user's configuration folder, which starts as a copy of the
// site-wide defaults, dulo517.ini in siteFolder, when they can be read. Those
// are only ever read, never written; once the user has a file, it is the one
// used.
QString settingsFilePath(const QString& programFolder, const QString& configFolder,
                         const QString& siteFolder);

// The same for the running program, with ~/.config/dulo517 (after
// XDG_CONFIG_HOME) as its configuration folder, shared by dulo517 and
// dulo517-sim as the file beside them is, and /etc/dulo517 as the site's.
QString settingsFilePath();

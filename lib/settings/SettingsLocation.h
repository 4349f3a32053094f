// Where the tester keeps its settings file, dulo517.ini.
#pragma once

#include <QString>

// A program that runs from a folder of its own (a build folder, a folder it
// was copied into) keeps the file beside the executable wherever it can be
// written there. An installed program, whose driver libraries live in the
// tester's library folder beside its own (../lib/<triplet>/dulo517), never
// writes into its own folder, whoever runs it, root too; nor does one whose
// folder takes no new files and holds no writable dulo517.ini. Those keep the file in the
// user's configuration folder, which starts as a copy of the one beside the
// executable when there is one. When the copy cannot be made, the file
// beside the executable, which is read but cannot be written.
QString settingsFilePath(const QString& programFolder, const QString& configFolder);

// The same for the running program, with ~/.config/dulo517 (after
// XDG_CONFIG_HOME) as its configuration folder, shared by dulo517 and
// dulo517-sim as the file beside them is.
QString settingsFilePath();

// The command lines of the commands on the results store (results, results
// show, results export, report, plan approve), after the common options:
// each with its own options and --database. Neither the port nor a display
// is needed for any of them.
#pragma once

#include <QStringList>

#include "CtlCommandLine.h"

// `arguments` starts with the command's name. The database address is
// resolved here: --database, DULO517_DATABASE, or the default store of a
// simulated or a real module.
CtlParse parseStoreCommandLine(const QString& programName, const QStringList& arguments,
                               bool simulated);

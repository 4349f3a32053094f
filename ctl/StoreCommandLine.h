// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The options of the commands on the results store (results, results show,
// results export, report, plan approve, ...), each with --database, and
// what they are read into. Neither the port nor a display is needed for any
// of them. The commands themselves are in the one table of CtlCommandLine.
#pragma once

#include <QCommandLineParser>
#include <QString>

#include "StoreRequest.h"

// Each command's options, for its parser.
void addDatabaseOptions(QCommandLineParser& parser);
void addListOptions(QCommandLineParser& parser);
void addShowOptions(QCommandLineParser& parser);
void addExportOptions(QCommandLineParser& parser);
void addSummaryOptions(QCommandLineParser& parser);
void addReportOptions(QCommandLineParser& parser);
void addApproveOptions(QCommandLineParser& parser);
void addApprovalsOptions(QCommandLineParser& parser);
void addRevokeOptions(QCommandLineParser& parser);

// The options given to the store's command store.command into `store`: a
// report with --since becomes a lot's report. The database address is
// resolved here: --database, DULO517_DATABASE, or the default store of a
// simulated or a real module. The first mistake, or empty.
QString readStoreOptions(const QCommandLineParser& parser, StoreRequest& store, bool simulated);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The commands on the results store, one file each or two; runStoreCommand
// (ResultsCommands.cpp) calls the one asked for. Each prints its result on
// standard output and gives the exit status: 0 success, 1 nothing matched,
// 2 an error, reported in one line on standard error.
#pragma once

#include <memory>

#include "ResultsStore.h"
#include "StoreRequest.h"

int runResultsList(ResultsStore& store, const StoreRequest& request);
int runResultsShow(ResultsStore& store, const StoreRequest& request);
int runResultsExport(ResultsStore& store, const StoreRequest& request);
// The spooled runs meant for the request's store to it, which is opened
// only when a file needs it.
int runResultsSync(const StoreRequest& request);
// Both need a QGuiApplication.
int runReport(ResultsStore& store, const StoreRequest& request);
int runLotReport(ResultsStore& store, const StoreRequest& request);
// `results summary`: the lot report's figures as text or JSON.
int runResultsSummary(ResultsStore& store, const StoreRequest& request);
int runPlanApprove(ResultsStore& store, const StoreRequest& request);
int runPlanApprovals(ResultsStore& store, const StoreRequest& request);
int runPlanRevoke(ResultsStore& store, const StoreRequest& request);

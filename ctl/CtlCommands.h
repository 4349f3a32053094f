// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// dulo517ctl's commands. Each calls the module layer, prints its result on
// standard output and gives the exit status: 0 success, 1 a result that
// failed, 2 an error, reported in one line on standard error.
#pragma once

#include <QString>

#include "CtlRequest.h"
#include "Dulo517Module.h"
#include "OutputFile.h"
#include "StopSignals.h"

int runFind();
int runStatus(Dulo517Module& module);
int runMode(Dulo517Module& module, uint8_t modeByte);
int runDac(Dulo517Module& module, uint16_t code);
int runReset(Dulo517Module& module);
// The readings go to `output`, which is emptied only once the module has
// answered; the statistics follow them on standard output in text, and go
// to standard error in the other formats, so that a data file holds data
// only.
int runMeasure(Dulo517Module& module, const MeasureRequest& request, OutputStream& output,
               const StopFlags& stop);
// Needs a QGuiApplication.
int runPlot(const PlotRequest& request);
int runStats(const StatsRequest& request);
// Reads the plan and prints it resolved with its SHA-256; 2 when it is
// wrong.
int runPlanCheck(const QString& path);
// Tests one unit: the plan and serial checked, the store opened, then the
// port; the record is kept whatever the outcome. 0 PASS, 1 FAIL, 2 ERROR or
// a mistake, 128 + the signal's number when a signal stopped it.
int runTest(const CtlRequest& request, uint8_t address, const StopFlags& stop);
// The commands on the results store; the certificate needs a
// QGuiApplication.
int runStoreCommand(const StoreRequest& request);

// "<program>: <message>" on standard error; returns 2.
int reportError(const QString& message);

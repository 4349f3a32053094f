// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A lot's figures for `results summary` and for other programs to read.
// The JSON of a revision, one object: plan: {name, version, sha256}, and
//
//   units, first_pass_units, final_pass_units, attempts, error_runs,
//     aborted_runs, incomplete_runs: counts as LotSummary.h defines them
//   first_pass_yield, final_yield: fractions from 0 to 1, null without units
//   no_verdict_serials: [serial]
//   retests: [{serial, verdict}]; verdict "PASS", "FAIL" or "NO VERDICT"
//   cycles: the cycles counted; mean_cycle_seconds: their mean, null
//     without one (LotSummary.h)
//   first_failures: [{measurement, attempts}], most frequent first
//   measurements: [{name, unit, n, without_value, mean, standard_deviation,
//     minimum, maximum, low, high, cpk}]; a number not there is null; cpk is
//     null below cpk_minimum_units values
//   cpk_minimum_units
#pragma once

#include <QJsonObject>
#include <QString>

#include "LotSummary.h"

// The mean cycle time, "65.2 s", or "-" without a cycle; and what it is
// over, "12 cycles, start to next start, pauses over 10 min left out".
QString cycleTimeText(const LotSummary& lot);
QString cyclesText(const LotSummary& lot);

QJsonObject revisionJson(const RevisionSummary& revision);
// The plan's line, lines of "label: value", then the retests, first
// failures and measurements, one a line.
QString revisionText(const RevisionSummary& revision);

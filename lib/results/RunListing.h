// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The runs that `results` lists, newest first, in each output format:
//
//   text: a header, then one aligned line a run: start (local time), outcome,
//     serial, plan and version, station, operator, work order, flags, run id
//   csv: a header, then one line a run: run_id, serial, part_number, plan,
//     plan_version, plan_sha256, station, operator, started, ended, outcome,
//     reason, engineering, simulated, work_order
//   json: one object a line, with the csv's names (engineering and simulated
//     true or false, ended null while incomplete, work_order "" when none)
//
// Times are local with their offset from UTC; an unfinished run's outcome is
// INCOMPLETE.
#pragma once

#include <QIODevice>
#include <QStringList>
#include <vector>

#include "ResultsText.h"
#include "RunFilter.h"

void writeRunList(QIODevice& output, const std::vector<RunSummary>& runs, ResultsFormat format);
// Lines of fields, each column as wide as its widest field and two spaces
// apart; the first line is the header.
void writeColumns(QIODevice& output, const std::vector<QStringList>& lines);

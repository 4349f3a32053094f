// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// One record as `results show` prints it for a reader: the run, the plan and
// whether it was approved, its decision rule, the bench and its reference's
// accuracy, the times in local time, the outcome and how many passed
// marginally, each measurement with its limits and uncertainty, and each
// step, numbered from 1, with the count of readings it kept.
#pragma once

#include <QString>

#include "TestRecord.h"

// runsOfSerial: how many runs that serial has in the store.
QString recordText(const TestRecord& record, int runsOfSerial);

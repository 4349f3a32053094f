// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The text dulo517ctl prints of a plan and of a run's measurements: limits
// in words, values with the decimals their unit deserves.
#pragma once

#include <QString>

#include "PlanFile.h"
#include "TestRecord.h"

// "1950 to 2050", "at least 1", "at most 2", "one of 40, 41", "no limits".
QString limitsText(const Bounds& limits, const std::vector<int>& expected);
// The plan as it will run: its stop policy, decision rule and time per
// unit, each step, each measurement with its limits, marginal bounds and
// unit, and the file's SHA-256.
QString resolvedPlanText(const PlanFile& file);
// One line: name, value, unit, limits, PASS, PASS (MARGINAL), FAIL or
// RECORDED, and why it failed without its readings or within its
// uncertainty of a limit.
QString measurementLine(const MeasurementRecord& measurement);

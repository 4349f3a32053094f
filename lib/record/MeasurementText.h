// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A measurement's value and limits as every front end and report prints
// them: a value with the decimals its unit deserves, limits in words.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "TestRecord.h"

// Hz to the millihertz, a slope (Hz/mV) to 5 decimals, a byte or a yes/no
// whole; "none" when no reading gave one. More decimals when fewer would
// show it on or across a limit it lies on the other side of: 0.5002 held to
// "at most 0.5" is never "0.500".
QString measurementValueText(const MeasurementRecord& measurement);
// "1950 to 2050", "at least 1", "at most 2", "one of 40, 41", "no limits";
// one number when both limits are the same.
QString limitsText(const std::optional<double>& low, const std::optional<double>& high,
                   const std::vector<int>& expected);
// A limit as the plan gave it, without trailing zeros.
QString limitText(double value);
// An expanded uncertainty to two significant digits: "0.62", "0.00031", "12".
QString uncertaintyText(double uncertainty);
// "PASS", "PASS (MARGINAL)", "FAIL" or "RECORDED".
QString measurementVerdictText(const MeasurementRecord& measurement);
// A decision rule's name with what it means: "guarded (a value passes only
// at least its uncertainty inside each limit)"; "not recorded" for none.
QString decisionRuleText(const QString& rule);
// "2 measurements marginal", "1 measurement marginal"; empty when none is.
QString marginalText(const TestRecord& record);

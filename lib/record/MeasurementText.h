// A measurement's value and limits as every front end and report prints
// them: a value with the decimals its unit deserves, limits in words.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "TestRecord.h"

// Hz to the millihertz, a slope (Hz/mV) to 5 decimals, a byte or a yes/no
// whole; "none" when no reading gave one.
QString measurementValueText(const MeasurementRecord& measurement);
// "1950 to 2050", "at least 1", "at most 2", "one of 40, 41", "no limits";
// one number when both limits are the same.
QString limitsText(const std::optional<double>& low, const std::optional<double>& high,
                   const std::vector<int>& expected);
// A limit as the plan gave it, without trailing zeros.
QString limitText(double value);

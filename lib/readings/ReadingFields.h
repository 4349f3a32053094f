// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The fields of a reading as the log formats write them: the names the CSV
// header and the JSON keys share, and the fixed number texts every format
// uses, with "." as the point whatever the locale.
#pragma once

#include "Reading.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// In the order of the CSV columns. Logs written before the reference_ppm
// column have all but the last, and before the resolution column all but the
// last two.
QStringList readingFieldNames();

// ISO 8601 in UTC with milliseconds: 2026-12-16T10:05:31.123Z.
QString timeText(const QDateTime& time);
// 3 decimals: 12.345.
QString secondsText(double seconds);
// The shortest text that reads back as the same double, with no exponent:
// 2000, 333.2222592469177, 0.81.
// What the logs hold, so that what is worked out from a log is what the run
// worked out.
QString exactText(double value);
// `digits` significant digits with no exponent: 0.0000137 for 1.37e-5 at 3,
// 160 for 161.4 at 2, 1235 for 1234.6 at 4; 0 for 0.
QString significantText(double value, int digits);
// As many decimals as a resolution supports: 2000.0 for 0.36 Hz, 2000.03 for
// 0.033 Hz; 4 without one. More where fewer would put the shown value on the
// other side of a limit than the reading: 1999.6364 passes a minimum of
// 1999.63, where 1999.6 would not.
QString hertzTextTo(double hertz, std::optional<double> resolutionHertz, const Limits& limits = {});
// As hertzTextTo, with its unit: kHz from 10 kHz up, where a reader expects
// it ("999.94 kHz", "2000.0 Hz").
QString frequencyText(double hertz, std::optional<double> resolutionHertz,
                      const Limits& limits = {});
// A period with its unit: us below 1 ms ("1.0000 µs"), ms from there
// ("151.52 ms"), to the digits a resolution in ms supports; 5 decimals of a
// ms without one.
QString periodText(double milliseconds, std::optional<double> resolutionMilliseconds);
// A spread, such as a deviation or a resolution, in Hz to `digits`
// significant digits: "0.0000137 Hz", "160 Hz".
QString spreadText(double hertz, int digits);

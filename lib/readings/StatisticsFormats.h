// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A run's statistics as the command-line tool gives them: text for a person,
// one JSON object or a key,value block for a program. The keys are the same
// in both, and the numbers in full, so that the statistics of a log equal
// those its run printed.
#pragma once

#include <QString>

#include "FrequencyStatistics.h"
#include "ReadingFormats.h"

// Several lines, one figure each ("readings: 3", "mean: 2000.0 Hz", ...,
// "reference correction: 50 ppm"; "-" for a figure there is none of), each
// ending in a newline.
QString statisticsText(const FrequencyStatistics& statistics);

// One line: {"readings":3,"timed_out":1,...,"mean_hz":2000,...}, null for a
// figure there is none of.
QString statisticsJson(const FrequencyStatistics& statistics);

// "key,value" under a "key,value" header, a line each; empty for none.
QString statisticsCsv(const FrequencyStatistics& statistics);

// As the readings' format goes: text, key,value for CSV, an object for JSON
// Lines. With `allanTable`, the Allan deviation at every tau follows: a table
// in text, "allan_2_tau_s" and the like in CSV, an "allan" array in JSON.
QString statisticsAs(ReadingFormat format, const FrequencyStatistics& statistics,
                     bool allanTable = false);

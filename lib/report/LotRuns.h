// A lot's runs read from the store, as the lot report and the station's
// tally count them.
#pragma once

#include <QSet>
#include <optional>
#include <vector>

#include "LotReport.h"
#include "ResultsStore.h"

// The runs the filter takes with their measurements, as records of what a
// lot's report reads (no steps, no sweeps); newest first, as listed.
std::optional<std::vector<TestRecord>> lotRuns(ResultsStore& store, const RunFilter& filter);

// The serials of the lot's runs that had runs before its span, at any
// station and on any plan, of the kinds the lot counts: a unit belongs to the
// span of its first run ever. One indexed look-up a serial.
std::optional<QSet<QString>> testedBefore(ResultsStore& store, const LotReportInput& lot);

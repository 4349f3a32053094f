// The day's count at one station, from the store's runs: units tested (a
// PASS or a FAIL; an ERROR or ABORTED run tested nothing), passed, the
// yield, and the last runs with their verdicts.
#pragma once

#include <QString>
#include <vector>

#include "RunFilter.h"

struct DayTally {
  int tested = 0;
  int passed = 0;
  // This station's runs, newest first, at most the number asked for.
  std::vector<RunSummary> last;
};

// `runs` newest first, as the store lists them.
DayTally tallyOf(const std::vector<RunSummary>& runs, const QString& station, int lastCount);

// "97.5 %", or "-" before anything was tested.
QString yieldText(const DayTally& tally);

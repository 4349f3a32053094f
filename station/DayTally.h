// The day's count at one station, from the store's runs, by the lot's one
// definition of yield (LotSummary.h): the units whose first run ever was
// today, first-pass and final yields, the units without a verdict, retests
// of units tested before today apart, and the last runs with their verdicts.
#pragma once

#include <QSet>
#include <QString>
#include <vector>

#include "LotSummary.h"

struct DayTally {
  LotSummary lot;
  // This station's runs, newest first, at most the number asked for.
  std::vector<TestRecord> last;
};

// `runs`: the station's runs of the day, newest first, as the store lists
// them; `testedBefore`: those of their serials run before the day began.
DayTally tallyOf(const std::vector<TestRecord>& runs, const QSet<QString>& testedBefore,
                 int lastCount);

// "units 3, first pass 66.7 %, final 100.0 %", then the units without a
// verdict and the retests when there are any; "no unit yet" before any.
QString tallyText(const DayTally& tally);

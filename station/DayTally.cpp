#include "DayTally.h"

DayTally tallyOf(const std::vector<RunSummary>& runs, const QString& station, int lastCount) {
  DayTally tally;
  for (const RunSummary& run : runs) {
    if (run.station != station) {
      continue;
    }
    if (run.outcome == Outcome::Pass || run.outcome == Outcome::Fail) {
      ++tally.tested;
    }
    if (run.outcome == Outcome::Pass) {
      ++tally.passed;
    }
    if (static_cast<int>(tally.last.size()) < lastCount) {
      tally.last.push_back(run);
    }
  }
  return tally;
}

QString yieldText(const DayTally& tally) {
  if (tally.tested == 0) {
    return QStringLiteral("-");
  }
  constexpr double kPercent = 100;
  return QStringLiteral("%1 %").arg(kPercent * tally.passed / tally.tested, 0, 'f', 1);
}

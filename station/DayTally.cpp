#include "DayTally.h"

#include <QCoreApplication>

namespace {

QString percentText(const std::optional<double>& share) {
  constexpr double kPercent = 100;
  return share ? QStringLiteral("%1 %").arg(*share * kPercent, 0, 'f', 1) : QStringLiteral("-");
}

}  // namespace

DayTally tallyOf(const std::vector<TestRecord>& runs, const QSet<QString>& testedBefore,
                 int lastCount) {
  DayTally tally;
  tally.lot = summarizeLot(runs, testedBefore);
  const auto count = std::min(runs.size(), static_cast<size_t>(std::max(lastCount, 0)));
  tally.last.assign(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(count));
  return tally;
}

QString tallyText(const DayTally& tally) {
  const LotSummary& lot = tally.lot;
  QString text = lot.units == 0
                     ? QCoreApplication::translate("DayTally", "no unit yet")
                     : QCoreApplication::translate("DayTally", "units %1, first pass %2, final %3")
                           .arg(lot.units)
                           .arg(percentText(lot.firstPassYield()), percentText(lot.finalYield()));
  if (!lot.noVerdictSerials.isEmpty()) {
    text += QCoreApplication::translate("DayTally", ", %1 without a verdict")
                .arg(lot.noVerdictSerials.size());
  }
  if (!lot.retests.empty()) {
    text += QCoreApplication::translate("DayTally", ", retests of earlier units %1")
                .arg(lot.retests.size());
  }
  return text;
}

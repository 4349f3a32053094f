#include "DayTally.h"

#include <gtest/gtest.h>

namespace {

RunSummary run(const QString& serial, const QString& station, std::optional<Outcome> outcome) {
  RunSummary summary;
  summary.serial = serial;
  summary.station = station;
  summary.outcome = outcome;
  return summary;
}

}  // namespace

// Only PASS and FAIL count as tested: an ERROR or ABORTED run, or one that
// never finished, tested nothing, yet shows among the last units.
TEST(DayTallyTest, CountsThisStationsPassesAndFailuresAndListsItsLastRuns) {
  const std::vector<RunSummary> runs{
      run("A", "line-1", Outcome::Pass),    run("B", "line-2", Outcome::Pass),
      run("C", "line-1", Outcome::Fail),    run("D", "line-1", Outcome::Error),
      run("E", "line-1", Outcome::Aborted), run("F", "line-1", std::nullopt),
      run("G", "line-1", Outcome::Pass),
  };
  const DayTally tally = tallyOf(runs, QStringLiteral("line-1"), 4);
  EXPECT_EQ(tally.tested, 3);
  EXPECT_EQ(tally.passed, 2);
  ASSERT_EQ(tally.last.size(), 4U);
  EXPECT_EQ(tally.last[0].serial, QStringLiteral("A"));
  EXPECT_EQ(tally.last[1].serial, QStringLiteral("C"));
  EXPECT_EQ(tally.last[3].serial, QStringLiteral("E"));
  EXPECT_EQ(yieldText(tally), QStringLiteral("66.7 %"));
}

TEST(DayTallyTest, NoYieldBeforeAnythingIsTested) {
  const DayTally tally = tallyOf({run("D", "line-1", Outcome::Error)}, QStringLiteral("line-1"), 8);
  EXPECT_EQ(tally.tested, 0);
  EXPECT_EQ(yieldText(tally), QStringLiteral("-"));
}

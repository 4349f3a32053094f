#include "DayTally.h"

#include <gtest/gtest.h>

namespace {

TestRecord run(const QString& serial, int64_t started, std::optional<Outcome> outcome) {
  TestRecord record;
  record.serial = serial;
  record.startedMs = started;
  record.outcome = outcome;
  return record;
}

}  // namespace

// Counted by unit, as the lot report counts: A failed then passed, B passed,
// D's bench failed, F never finished; R was tested before today. The last
// runs show every kind, newest first as given.
TEST(DayTallyTest, CountsTheDaysUnitsAsTheLotReportDoes) {
  const std::vector<TestRecord> runs{
      run("R", 7, Outcome::Pass),  run("A", 6, Outcome::Pass), run("F", 5, std::nullopt),
      run("D", 4, Outcome::Error), run("B", 3, Outcome::Pass), run("A", 2, Outcome::Fail),
  };
  const DayTally tally = tallyOf(runs, {QStringLiteral("R")}, 4);
  EXPECT_EQ(tally.lot.units, 4);  // A, B, D, F
  ASSERT_EQ(tally.last.size(), 4U);
  EXPECT_EQ(tally.last[0].serial, QStringLiteral("R"));
  EXPECT_EQ(tally.last[3].serial, QStringLiteral("D"));
  EXPECT_EQ(tallyText(tally), QStringLiteral("units 4, first pass 25.0 %, final 50.0 %, "
                                             "2 without a verdict, retests of earlier units 1"));
}

TEST(DayTallyTest, NoYieldBeforeAUnitIsTested) {
  const DayTally tally = tallyOf({run("R", 1, Outcome::Pass)}, {QStringLiteral("R")}, 8);
  EXPECT_EQ(tally.lot.units, 0);
  EXPECT_EQ(tallyText(tally), QStringLiteral("no unit yet, retests of earlier units 1"));
}

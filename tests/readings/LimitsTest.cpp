// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "Reading.h"

namespace {

struct LimitsCase {
  const char* name;
  Limits limits;
  std::optional<double> hertz;
  bool passes;
};

void PrintTo(const LimitsCase& c, std::ostream* out) { *out << c.name; }

class LimitsPasses : public testing::TestWithParam<LimitsCase> {};

TEST_P(LimitsPasses, JudgesTheReadingsFrequency) {
  const LimitsCase& c = GetParam();
  Reading reading;
  reading.frequencyHertz = c.hertz;
  EXPECT_EQ(c.limits.passes(reading), c.passes);
}

const Limits kNone;
const Limits kBand{1999.0, 2001.0};
const Limits kMinimumOnly{1999.0, std::nullopt};
const Limits kMaximumOnly{std::nullopt, 2001.0};

INSTANTIATE_TEST_SUITE_P(
    Cases, LimitsPasses,
    testing::Values(LimitsCase{"no limits", kNone, 2000.0, true},
                    LimitsCase{"no limits, no frequency", kNone, std::nullopt, true},
                    LimitsCase{"inside", kBand, 2000.0, true},
                    LimitsCase{"on the minimum", kBand, 1999.0, true},
                    LimitsCase{"on the maximum", kBand, 2001.0, true},
                    LimitsCase{"just below", kBand, 1998.9999, false},
                    LimitsCase{"just above", kBand, 2001.0001, false},
                    LimitsCase{"no frequency", kBand, std::nullopt, false},
                    LimitsCase{"open above", kMinimumOnly, 1e6, true},
                    LimitsCase{"below the minimum alone", kMinimumOnly, 1998.0, false},
                    LimitsCase{"open below", kMaximumOnly, 1.5, true},
                    LimitsCase{"above the maximum alone", kMaximumOnly, 2002.0, false}));

// A frequency that a timed-out or over-range reading carries (as logs of an
// older version may) is no frequency: it fails any limit.
TEST(Limits, FailAReadingThatTimedOutOrRanOverRangeWhateverItsFrequency) {
  for (const bool timedOut : {true, false}) {
    Reading reading;
    reading.frequencyHertz = 2000.0;
    reading.timedOut = timedOut;
    reading.overRange = !timedOut;
    EXPECT_FALSE(kBand.passes(reading)) << timedOut;
    EXPECT_TRUE(kNone.passes(reading)) << timedOut;
  }
}

// 110 periods in 5500 counts are 2000 Hz exactly, and pass a band that is
// that frequency alone.
TEST(Limits, IncludeTheirBoundsForAnExactWholeFrequency) {
  Reading reading;
  reading.frequencyHertz = 110 * 100000.0 / 5500;
  EXPECT_TRUE((Limits{2000.0, 2000.0}).passes(reading));
}

}  // namespace

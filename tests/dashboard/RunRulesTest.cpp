// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunRules.h"

#include <gtest/gtest.h>

namespace {

// Mean 0 and sigma 1: the values are in sigmas.
const ControlLimits kLimits{0, 1};

// A case lists the broken points for its own rule alone; breaks of other rules in the same series
// are filtered out by brokenAt, not reported as errors.
struct RuleCase {
  const char* what;
  std::vector<double> values;
  RunRule rule;
  // The points at which the rule is broken.
  std::vector<std::size_t> broken;
};

// GoogleTest finds this overload by argument lookup and prints the label where it would otherwise
// dump the struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

// Runs the full rule check against kLimits and keeps the indexes of one rule, in the order
// ruleBreaks returns them.
std::vector<std::size_t> brokenAt(const std::vector<double>& values, RunRule rule) {
  std::vector<std::size_t> at;
  for (const RuleBreak& b : ruleBreaks(values, kLimits)) {
    if (b.rule == rule) {
      at.push_back(b.index);
    }
  }
  return at;
}

class RunRulesTest : public testing::TestWithParam<RuleCase> {};

TEST_P(RunRulesTest, BreaksExactlyWhereThePatternIs) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(brokenAt(c.values, c.rule), c.broken) << c.what;
}

// A break is reported at the point that completes the pattern, counted from 0. Ten values below
// the mean hold two runs of nine, points 0 to 8 and 1 to 9, hence {8, 9}. Six rising values need
// five rises in a row, so the level step from 0 to 0 ends the trend.
INSTANTIATE_TEST_SUITE_P(
    Rules, RunRulesTest,
    testing::Values(
        RuleCase{"above 3 sigma", {0, 3.1, 0}, RunRule::BeyondThreeSigma, {1}},
        RuleCase{"below 3 sigma", {-3.5}, RunRule::BeyondThreeSigma, {0}},
        RuleCase{"on 3 sigma is within", {3, -3, 2.9}, RunRule::BeyondThreeSigma, {}},
        RuleCase{"nine above", std::vector<double>(9, 0.5), RunRule::NineOnOneSide, {8}},
        RuleCase{"ten below breaks twice",
                 std::vector<double>(10, -0.1),
                 RunRule::NineOnOneSide,
                 {8, 9}},
        RuleCase{"eight above", std::vector<double>(8, 0.5), RunRule::NineOnOneSide, {}},
        RuleCase{"one on the mean ends the run",
                 {0.5, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0.5},
                 RunRule::NineOnOneSide,
                 {}},
        RuleCase{
            "eight above then one below", {1, 1, 1, 1, 1, 1, 1, 1, -1}, RunRule::NineOnOneSide, {}},
        RuleCase{"six rising", {-1, -0.5, 0, 0.2, 0.4, 0.9}, RunRule::SixTrending, {5}},
        RuleCase{"six falling", {1, 0.8, 0.5, 0, -0.4, -0.9}, RunRule::SixTrending, {5}},
        RuleCase{"five rising", {-1, -0.5, 0, 0.2, 0.4, 0.1}, RunRule::SixTrending, {}},
        RuleCase{"a level step is no rise", {-1, -0.5, 0, 0, 0.4, 0.9}, RunRule::SixTrending, {}},
        RuleCase{
            "two of three above 2 sigma", {2.5, 0, 2.1}, RunRule::TwoOfThreeBeyondTwoSigma, {2}},
        RuleCase{
            "two in a row below 2 sigma", {0, -2.2, -2.6}, RunRule::TwoOfThreeBeyondTwoSigma, {2}},
        RuleCase{"on opposite sides", {2.5, -2.5, 0}, RunRule::TwoOfThreeBeyondTwoSigma, {}},
        RuleCase{"two of four", {2.5, 0, 0, 2.5}, RunRule::TwoOfThreeBeyondTwoSigma, {}}));

TEST(ControlLimitsTest, DrawnFromTheBaselineAlone) {
  // The drift after the baseline moves neither the mean nor sigma.
  const auto limits = controlLimits({1, 3, 1, 3, 50, 60}, 4);
  // Stops the test here when there are no limits, since the next lines dereference the optional.
  ASSERT_TRUE(limits);
  EXPECT_DOUBLE_EQ(limits->mean, 2);
  // The baseline 1, 3, 1, 3 lies 1 away from its mean 2 at each point: the squares sum to 4,
  // divided by n - 1 = 3, and the root of 4/3 is 1.1547.
  EXPECT_NEAR(limits->sigma, 1.1547005, 1e-6);
  EXPECT_FALSE(controlLimits({5}, 4));
  EXPECT_FALSE(controlLimits({5, 5, 5}, 4)) << "no spread, no limits";
}

}  // namespace

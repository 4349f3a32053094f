// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The straight line through a sweep's points.
#include <gtest/gtest.h>

#include "LineFit.h"

namespace {

TEST(LineFitTest, PointsOnALineGiveItExactly) {
  const std::optional<LineFit> fit = fitLine({{-1500, 500}, {0, 2000}, {1500, 3500}});
  ASSERT_TRUE(fit);
  EXPECT_DOUBLE_EQ(fit->slope, 1);
  EXPECT_DOUBLE_EQ(fit->intercept, 2000);
  EXPECT_NEAR(fit->maxResidual, 0, 1e-9);
}

// Five points, the middle one 5 above: the line rises by 1 everywhere, so
// the middle point is 4 above it and the others 1 below.
TEST(LineFitTest, TheLargestResidualIsTheFarthestPoint) {
  const std::optional<LineFit> fit = fitLine({{0, 0}, {1, 2}, {2, 9}, {3, 6}, {4, 8}});
  ASSERT_TRUE(fit);
  EXPECT_DOUBLE_EQ(fit->slope, 2);
  EXPECT_DOUBLE_EQ(fit->intercept, 1);
  EXPECT_DOUBLE_EQ(fit->maxResidual, 4);
}

TEST(LineFitTest, FewerThanTwoDistinctPointsGiveNoLine) {
  EXPECT_FALSE(fitLine({}));
  EXPECT_FALSE(fitLine({{1, 1}}));
  EXPECT_FALSE(fitLine({{1, 1}, {1, 3}}));
}

}  // namespace

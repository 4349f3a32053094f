// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The uncertainty budget against hand computations: docs/uncertainty.md's
// worked example, and a straight line's slope and intercept through points
// whose weights are easily worked out.
#include <gtest/gtest.h>

#include <cmath>

#include "Uncertainty.h"

namespace {

// 2000 Hz from 5 readings of 55 ms spread by 0.5 Hz, the reference at 50
// ppm: u_A = 0.5 / sqrt(5) = 0.22361, one count of 5500 is 0.36364 Hz, so
// u = 0.36364 / sqrt(3) = 0.20995, the reference's 0.1 Hz gives 0.05774;
// U = 2 sqrt(0.05 + 0.04408 + 0.00333) = 0.62421 Hz.
TEST(UncertaintyTest, AMeanFrequencyTakesItsSpreadOneCountAndTheReference) {
  EXPECT_NEAR(meanFrequencyUncertainty(2000, 0.5, 5, 55, 50), 0.62421, 0.00001);
  // One reading has no spread: the count and the reference alone.
  EXPECT_NEAR(meanFrequencyUncertainty(2000, std::nullopt, 1, 55, 50),
              2 * std::sqrt(0.209946 * 0.209946 + 0.057735 * 0.057735), 0.00001);
  // A standard deviation of 5 readings: 2 s / sqrt(2 * 4).
  EXPECT_NEAR(standardDeviationUncertainty(0.5, 5), 0.35355, 0.00001);
}

struct LineCase {
  const char* what;
  std::vector<double> x;
  double accuracyPpm;
  double gain;
  double offset;
};

// Points of one own standard uncertainty u = 0.1 Hz on y = 1 x + 2000.
// Slope weights (x - mean) / Sxx; intercept weights 1/n - mean (x - mean) / Sxx.
TEST(UncertaintyTest, ALinesUncertaintyFollowsFromItsPointsWeights) {
  const double u = 0.1;
  const double reference = 2000 * 50e-6 / std::sqrt(3.0);
  const double gainReference = 50e-6 / std::sqrt(3.0);
  const std::vector<LineCase> cases = {
      // Weights -1/2, 0, 1/2 and 1/3 each.
      {"about zero", {-1, 0, 1}, 0, 2 * u * std::sqrt(0.5), 2 * u * std::sqrt(1.0 / 3)},
      // Intercept weights 5/6, 1/3, -1/6: their squares add to 5/6.
      {"off zero", {0, 1, 2}, 0, 2 * u * std::sqrt(0.5), 2 * u * std::sqrt(5.0 / 6)},
      {"with the reference",
       {-1, 0, 1},
       50,
       2 * std::sqrt(u * u / 2 + gainReference * gainReference),
       2 * std::sqrt(u * u / 3 + reference * reference)},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LinePoint> points;
    for (const double x : c.x) {
      points.push_back({x, 2000 + x});
    }
    const LineFit fit = fitLine(points).value();
    const LineUncertainty line =
        lineUncertainty(points, std::vector<double>(points.size(), u), fit, c.accuracyPpm);
    EXPECT_NEAR(line.gain, c.gain, 1e-9);
    EXPECT_NEAR(line.offset, c.offset, 1e-9);
    EXPECT_DOUBLE_EQ(line.maxResidual, 2 * u);
  }
}

}  // namespace

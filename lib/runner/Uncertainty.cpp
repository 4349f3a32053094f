// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Uncertainty.h"

#include <algorithm>
#include <cmath>

#include "RegisterMap.h"

namespace {

constexpr double kPartsPerMillion = 1e-6;
constexpr double kMillisecondsPerSecond = 1000;

// The standard deviation of a rectangular distribution of that half-width.
double rectangular(double halfWidth) { return halfWidth / std::sqrt(3.0); }

double expanded(double squares) { return kCoverageFactor * std::sqrt(squares); }

}  // namespace

double ownStandardUncertainty(double hertz, const std::optional<double>& deviation, int readings,
                              int64_t gateMilliseconds) {
  // One count more or less over a gate of N counts moves f by f / N; the
  // gate holds at least its wait's counts, so this bounds it from above.
  const double gateCounts = static_cast<double>(gateMilliseconds) / kMillisecondsPerSecond /
                            dulo517::kReferenceCountSeconds;
  const double count = rectangular(std::abs(hertz) / gateCounts);
  const double typeA =
      deviation && readings >= 2 ? *deviation / std::sqrt(static_cast<double>(readings)) : 0;
  return std::sqrt(typeA * typeA + count * count);
}

double referenceStandardUncertainty(double value, double accuracyPpm) {
  return rectangular(std::abs(value) * accuracyPpm * kPartsPerMillion);
}

double meanFrequencyUncertainty(double hertz, const std::optional<double>& deviation, int readings,
                                int64_t gateMilliseconds, double accuracyPpm) {
  const double own = ownStandardUncertainty(hertz, deviation, readings, gateMilliseconds);
  const double reference = referenceStandardUncertainty(hertz, accuracyPpm);
  return expanded(own * own + reference * reference);
}

double standardDeviationUncertainty(double deviation, int readings) {
  return kCoverageFactor * deviation / std::sqrt(2.0 * (readings - 1));
}

LineUncertainty lineUncertainty(const std::vector<LinePoint>& points,
                                const std::vector<double>& pointUncertainty, const LineFit& fit,
                                double accuracyPpm) {
  const auto count = static_cast<double>(points.size());
  double meanX = 0;
  for (const LinePoint& point : points) {
    meanX += point.x / count;
  }
  double sxx = 0;
  for (const LinePoint& point : points) {
    sxx += (point.x - meanX) * (point.x - meanX);
  }
  // Slope and intercept are sums of the y with these weights; independent
  // y add their variances weighted by the weights' squares.
  double gainSquares = 0;
  double offsetSquares = 0;
  double largest = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double u = pointUncertainty[i];
    const double slopeWeight = (points[i].x - meanX) / sxx;
    const double interceptWeight = 1 / count - meanX * slopeWeight;
    gainSquares += slopeWeight * slopeWeight * u * u;
    offsetSquares += interceptWeight * interceptWeight * u * u;
    largest = std::max(largest, u);
  }
  const double gainReference = referenceStandardUncertainty(fit.slope, accuracyPpm);
  const double offsetReference = referenceStandardUncertainty(fit.intercept, accuracyPpm);
  // A residual is a sum of the y whose weights' squares add up to at most
  // one: its standard uncertainty is at most the largest of the points'.
  // The reference scales the residuals alike, by parts per million of them.
  return {expanded(gainSquares + gainReference * gainReference),
          expanded(offsetSquares + offsetReference * offsetReference), kCoverageFactor * largest};
}

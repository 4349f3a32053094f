// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The expanded uncertainty (k = 2) of what the runner measures, from the
// budget docs/uncertainty.md sets out: the readings' spread (type A), one
// count of the 10 us reference over the gate and the reference
// oscillator's stated accuracy (type B, both rectangular), in quadrature.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "LineFit.h"

// The coverage factor: about 95 % of values within U of the true one.
inline constexpr double kCoverageFactor = 2.0;

// A mean frequency's own standard uncertainty, Hz, without the reference
// oscillator's share: the spread of its readings (none below two) and one
// reference count over the gate. What the points of a sweep do not share.
double ownStandardUncertainty(double hertz, const std::optional<double>& deviation, int readings,
                              int64_t gateMilliseconds);

// The reference oscillator's share of a value proportional to its
// frequency: every reading of the run is off by the same fraction.
double referenceStandardUncertainty(double value, double accuracyPpm);

// U of a mean frequency of that many readings, each with that gate.
double meanFrequencyUncertainty(double hertz, const std::optional<double>& deviation, int readings,
                                int64_t gateMilliseconds, double accuracyPpm);

// U of a sample standard deviation of that many normal readings (two or
// more), from the chi-square distribution of its square.
double standardDeviationUncertainty(double deviation, int readings);

struct LineUncertainty {
  double gain = 0;
  double offset = 0;
  double maxResidual = 0;
};

// U of a straight line's slope, intercept and largest residual, fitted by
// least squares to points whose y have independent standard uncertainties
// pointUncertainty (ownStandardUncertainty), plus the reference's share that
// they all have in common. Points and uncertainties in the same order; two
// distinct x at least, as for the fit.
LineUncertainty lineUncertainty(const std::vector<LinePoint>& points,
                                const std::vector<double>& pointUncertainty, const LineFit& fit,
                                double accuracyPpm);

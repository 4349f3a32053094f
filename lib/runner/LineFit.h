// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The straight line through a sweep's points, by least squares: its slope,
// its value at x = 0, and the largest distance of a point from it (in y).
#pragma once

#include <optional>
#include <vector>

struct LinePoint {
  double x = 0;
  double y = 0;
};

struct LineFit {
  double slope = 0;
  double intercept = 0;
  double maxResidual = 0;
};

// None with fewer than two distinct x.
std::optional<LineFit> fitLine(const std::vector<LinePoint>& points);

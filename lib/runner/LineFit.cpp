// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineFit.h"

#include <algorithm>
#include <cmath>

std::optional<LineFit> fitLine(const std::vector<LinePoint>& points) {
  if (points.size() < 2) {
    return std::nullopt;
  }
  // About the means, which keeps the sums small and the result exact for
  // points on a line.
  double meanX = 0;
  double meanY = 0;
  for (const LinePoint& point : points) {
    meanX += point.x;
    meanY += point.y;
  }
  meanX /= static_cast<double>(points.size());
  meanY /= static_cast<double>(points.size());
  double sxx = 0;
  double sxy = 0;
  for (const LinePoint& point : points) {
    sxx += (point.x - meanX) * (point.x - meanX);
    sxy += (point.x - meanX) * (point.y - meanY);
  }
  if (sxx == 0) {
    return std::nullopt;
  }
  LineFit fit;
  fit.slope = sxy / sxx;
  fit.intercept = meanY - fit.slope * meanX;
  for (const LinePoint& point : points) {
    fit.maxResidual =
        std::max(fit.maxResidual, std::abs(point.y - (fit.intercept + fit.slope * point.x)));
  }
  return fit;
}

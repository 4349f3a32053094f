// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunRules.h"

#include <cmath>

namespace {

// Counts points, the one at `at` included: the run reaches back to at - 8, so index 8 is the first
// that can break this rule.
constexpr std::size_t kSideRun = 9;
// Six points make five steps between neighbours, and index 5 is the first that can break this
// rule.
constexpr std::size_t kTrendRun = 6;

// +1 above the mean, -1 below, 0 on it.
int sideOf(double value, const ControlLimits& limits) {
  return value > limits.mean ? 1 : value < limits.mean ? -1 : 0;
}

// +1 beyond mean + k sigma, -1 beyond mean - k sigma, 0 within.
int beyond(double value, const ControlLimits& limits, double k) {
  // Both comparisons are strict, so a value exactly on a limit counts as within it.
  const double distance = value - limits.mean;
  return distance > k * limits.sigma ? 1 : distance < -k * limits.sigma ? -1 : 0;
}

bool nineOnOneSide(const std::vector<double>& values, std::size_t at, const ControlLimits& limits) {
  // The index is unsigned: without this early return, at - back would wrap round near the start of
  // the values and read outside the vector.
  if (at + 1 < kSideRun) {
    return false;
  }
  const int side = sideOf(values[at], limits);
  // A point exactly on the mean has side 0, which matches neither side: it ends a run, and as the
  // newest point it breaks no rule.
  for (std::size_t back = 1; back < kSideRun && side != 0; ++back) {
    if (sideOf(values[at - back], limits) != side) {
      return false;
    }
  }
  return side != 0;
}

bool sixTrending(const std::vector<double>& values, std::size_t at) {
  if (at + 1 < kTrendRun) {
    return false;
  }
  bool rising = true;
  bool falling = true;
  // Starts at the second point of the run, so that i - 1 is its first: for at = 5, i goes from 1
  // to 5. Two equal neighbours clear both flags, so a plateau ends a trend.
  for (std::size_t i = at + 1 - kTrendRun + 1; i <= at; ++i) {
    rising = rising && values[i] > values[i - 1];
    falling = falling && values[i] < values[i - 1];
  }
  return rising || falling;
}

// The point itself is one of the two beyond 2 sigma, so that a pattern is
// reported where it shows.
bool twoOfThree(const std::vector<double>& values, std::size_t at, const ControlLimits& limits) {
  const int side = beyond(values[at], limits, 2);
  if (side == 0 || at < 1) {
    return false;
  }
  // At index 1 there are only two points to look at, and both must then lie beyond 2 sigma.
  const std::size_t first = at >= 2 ? at - 2 : 0;
  // The newest point counts itself, so one more on its side is enough. With mean 10 and sigma 1,
  // the values 12.5, 10.1, 12.3 break the rule at the third; 12.5, 10.1, 7.5 do not, as the sides
  // differ.
  int count = 0;
  for (std::size_t i = first; i <= at; ++i) {
    count += beyond(values[i], limits, 2) == side ? 1 : 0;
  }
  return count >= 2;
}

}  // namespace

std::optional<ControlLimits> controlLimits(const std::vector<double>& values,
                                           std::size_t baseline) {
  const std::size_t n = std::min(baseline, values.size());
  // Two values are the least that leave n - 1 above zero for the division below.
  if (n < 2) {
    return std::nullopt;
  }
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += values[i];
  }
  const double mean = sum / static_cast<double>(n);
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    squares += (values[i] - mean) * (values[i] - mean);
  }
  const double sigma = std::sqrt(squares / static_cast<double>(n - 1));
  // Written as a negation so that a sigma that is not a number, as a NaN in the baseline gives, is
  // turned away along with zero.
  if (!(sigma > 0)) {
    return std::nullopt;
  }
  return ControlLimits{mean, sigma};
}

std::vector<RuleBreak> ruleBreaks(const std::vector<double>& values, const ControlLimits& limits) {
  std::vector<RuleBreak> breaks;
  for (std::size_t at = 0; at < values.size(); ++at) {
    // The four checks are independent, so one point can add several entries. Each looks only at
    // the point and those before it, so later values never change an earlier break.
    if (beyond(values[at], limits, 3) != 0) {
      breaks.push_back({at, RunRule::BeyondThreeSigma});
    }
    if (nineOnOneSide(values, at, limits)) {
      breaks.push_back({at, RunRule::NineOnOneSide});
    }
    if (sixTrending(values, at)) {
      breaks.push_back({at, RunRule::SixTrending});
    }
    if (twoOfThree(values, at, limits)) {
      breaks.push_back({at, RunRule::TwoOfThreeBeyondTwoSigma});
    }
  }
  return breaks;
}

QString ruleText(RunRule rule) {
  switch (rule) {
    case RunRule::BeyondThreeSigma:
      return QStringLiteral("one point beyond 3 sigma");
    case RunRule::NineOnOneSide:
      return QStringLiteral("nine in a row on one side of the mean");
    case RunRule::SixTrending:
      return QStringLiteral("six in a row rising or falling");
    case RunRule::TwoOfThreeBeyondTwoSigma:
      return QStringLiteral("two of three beyond 2 sigma on one side");
  }
  return {};
}

QString ruleKey(RunRule rule) {
  switch (rule) {
    case RunRule::BeyondThreeSigma:
      return QStringLiteral("beyond-3-sigma");
    case RunRule::NineOnOneSide:
      return QStringLiteral("nine-on-one-side");
    case RunRule::SixTrending:
      return QStringLiteral("six-trending");
    case RunRule::TwoOfThreeBeyondTwoSigma:
      return QStringLiteral("two-of-three-beyond-2-sigma");
  }
  return {};
}

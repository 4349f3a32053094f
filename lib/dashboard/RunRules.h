// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The run rules of a control chart: patterns that a process in control
// shows so seldom (a few in a thousand points or fewer) that each is taken
// as a sign the process has moved, often well before any unit fails.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

enum class RunRule {
  // One point beyond the 3 sigma control limits.
  BeyondThreeSigma,
  // Nine points in a row on one side of the mean.
  NineOnOneSide,
  // Six points in a row, each above the one before, or each below.
  SixTrending,
  // Two of three points in a row beyond 2 sigma on the same side.
  TwoOfThreeBeyondTwoSigma,
};

struct ControlLimits {
  double mean = 0;
  // Sample standard deviation (n - 1) of the baseline; above zero.
  double sigma = 0;
};

// A rule broken at the point `index`, the last of the points that break it.
struct RuleBreak {
  std::size_t index = 0;
  RunRule rule = RunRule::BeyondThreeSigma;
};

// The mean and sigma of the first `baseline` values (all of them when there
// are fewer); none below two values or without spread, when no limit can be
// drawn.
std::optional<ControlLimits> controlLimits(const std::vector<double>& values, std::size_t baseline);

// Every point at which a rule is broken, in the order of the points, and of
// the rules at one point. A pattern longer than its rule breaks it again at
// each point it goes on.
std::vector<RuleBreak> ruleBreaks(const std::vector<double>& values, const ControlLimits& limits);

// "one point beyond 3 sigma", ...
QString ruleText(RunRule rule);
// "beyond-3-sigma", ..., for the JSON.
QString ruleKey(RunRule rule);

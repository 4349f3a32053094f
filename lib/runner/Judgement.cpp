// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Judgement.h"

#include "MeasurementText.h"

namespace {

// The limit the value lies within its uncertainty of, if any.
std::optional<double> limitWithin(const Bounds& limits, double value, double uncertainty) {
  // The comparison is strict, so a value exactly its uncertainty away from the limit is not
  // caught. With a low limit of 10, a value of 10.5 and an uncertainty of 0.6, 9.9 < 10 returns
  // 10. The low limit is named when both are near.
  if (limits.low && value - uncertainty < *limits.low) {
    return limits.low;
  }
  if (limits.high && value + uncertainty > *limits.high) {
    return limits.high;
  }
  return std::nullopt;
}

}  // namespace

Judgement judge(const PlanMeasurement& planned, double value,
                const std::optional<double>& uncertainty, DecisionRule rule) {
  // The bare limits are tried first under either rule, so the guarded check sees just values
  // already inside them.
  if (!planned.passes(value)) {
    return {Outcome::Fail, false, {}};
  }
  if (rule == DecisionRule::Guarded && uncertainty) {
    if (const auto limit = limitWithin(planned.limits, value, *uncertainty)) {
      return {Outcome::Fail, false,
              QStringLiteral("within its uncertainty of the limit %1 (U = %2 %3)")
                  .arg(limitText(*limit), uncertaintyText(*uncertainty), planned.unit)};
    }
  }
  return {Outcome::Pass, planned.isMarginal(value), {}};
}

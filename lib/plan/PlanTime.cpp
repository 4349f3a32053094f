// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlanTime.h"

namespace {

bool takesReadings(const PlanStep& step) {
  return step.kind == StepKind::Measure || step.kind == StepKind::Sweep;
}

// The points a step settles and reads at: a sweep's codes, one otherwise.
int64_t pointsOf(const PlanStep& step) {
  return step.kind == StepKind::Sweep ? static_cast<int64_t>(step.codes.size()) : 1;
}

}  // namespace

PlanTime planTime(const TestPlan& plan) {
  PlanTime time;
  bool deadUnitStopped = false;
  for (const PlanStep& step : plan.steps) {
    const int64_t points = pointsOf(step);
    const int64_t settles = points * step.settleMilliseconds;
    time.expectedMs += settles;
    time.worstMs += settles;
    if (!takesReadings(step)) {
      time.deadUnitMs += deadUnitStopped ? 0 : settles;
      continue;
    }
    const int64_t readings = points * step.readings;
    const int64_t boundedReading = step.gateMilliseconds + kCloseBoundMilliseconds;
    time.expectedMs += readings * step.gateMilliseconds;
    time.worstMs += readings * boundedReading;
    if (deadUnitStopped) {
      continue;
    }
    // A record-only step never fails, so never ends a run.
    const bool stopsHere = plan.stop == StopPolicy::FirstFail && !step.recordOnly;
    time.deadUnitMs += (stopsHere ? 1 : points) * (step.settleMilliseconds + boundedReading);
    deadUnitStopped = stopsHere;
  }
  return time;
}

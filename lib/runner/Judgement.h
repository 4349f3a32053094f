// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A measured value held to its limits under the plan's decision rule, and
// marked marginal when it passes close to a limit.
#pragma once

#include <QString>
#include <optional>

#include "TestPlan.h"
#include "TestRecord.h"

struct Judgement {
  Outcome outcome = Outcome::Pass;
  // It passed between a limit and that side's marginal bound.
  bool marginal = false;
  // Why a value inside the limits failed, under the guarded rule; empty
  // otherwise.
  QString reason;
};

// Under the guarded rule a value passes only when it lies at least its
// uncertainty inside each limit; a value without one (a control byte, a
// yes/no) is judged on its own under either rule.
Judgement judge(const PlanMeasurement& planned, double value,
                const std::optional<double>& uncertainty, DecisionRule rule);

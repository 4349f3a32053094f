// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// How long a plan keeps a unit in the fixture, from its waits alone: each
// reading's gate, each settle wait after a DAC write, and the poll's bound
// that a reading waits out when the module never closes its gate. What
// `plan check` says of a plan before anyone runs it.
#pragma once

#include <cstdint>

#include "TestPlan.h"

struct PlanTime {
  // Every reading its gate and every settle wait: a good unit, less the
  // closing converter edge and the register cycles (a few tens of ms).
  int64_t expectedMs = 0;
  // Every reading waiting out the poll's bound besides.
  int64_t worstMs = 0;
  // At most, for a unit without converter signal: each measure step's and
  // sweep point's first reading waits out the bound and is the last there;
  // with first-fail the run ends at the first step that judges.
  int64_t deadUnitMs = 0;
};

PlanTime planTime(const TestPlan& plan);

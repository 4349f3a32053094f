// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// How a measurement spends its two waits: the gate's 55 ms and the poll for
// the gate to close. The register cycles and their order are the same either
// way; only what happens between them differs.
#pragma once

#include <cstdint>
#include <functional>

struct MeasurementPacing {
  // Called while the gate must stay open `remaining` milliseconds more.
  std::function<void(int64_t remaining)> gate;
  // Called between two polls of the control byte.
  std::function<void()> poll;
};

// Back to back: the window's waits, which read the clock or the register
// without pause.
MeasurementPacing busyPacing();

// For a program that blocks nobody: sleeps through the gate on a precise
// timer, and paces the poll well under a millisecond apart, so a reading
// costs next to no processor time and few port operations.
MeasurementPacing sleepingPacing();

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The clock a measurement waits on: whole milliseconds on a clock that only
// moves forward, so that a change of the wall clock neither ends nor stretches
// a wait. Tests hand in a clock of their own.
#pragma once

#include <cstdint>
#include <functional>

using MillisecondClock = std::function<int64_t()>;

// Milliseconds of std::chrono::steady_clock.
int64_t steadyMilliseconds();

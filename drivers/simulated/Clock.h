// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The simulation's sense of time: a monotonic count of nanoseconds. The bench
// runs on the host's steady clock; tests hand it a clock they move by hand.
// Whatever the source, it must never run backwards.
#pragma once

#include <chrono>
#include <functional>

using Clock = std::function<std::chrono::nanoseconds()>;

// The host's monotonic clock.
inline std::chrono::nanoseconds hostClock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The module's converter as the counters see it: a square wave whose counted
// edges come once a period, at origin + k periods (k = 1, 2, ...). The origin
// is the moment the wave last (re)started: power-up, or a change of
// frequency, which restarts the phase. At 0 Hz the converter is stopped and
// gives no edges.
//
// Times are the module's: nanoseconds since it powered up.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

class Converter {
 public:
  static constexpr double kDefaultHertz = 2000;
  // A period of 100 s at most keeps every edge's time well inside the
  // nanosecond count; past 1 MHz a 55 ms gate runs the counters round.
  static constexpr double kLowestHertz = 0.01;
  static constexpr double kHighestHertz = 1'000'000;

  // A frequency the converter runs at, from 0.01 Hz to 1 MHz.
  static bool runs(double hertz) { return hertz >= kLowestHertz && hertz <= kHighestHertz; }

  double hertz() const { return m_hertz; }
  // 0, or a frequency it runs at; anything else stops it, so that no edge
  // is ever out of reach. Restarts the wave at now.
  void setHertz(double hertz, std::chrono::nanoseconds now);

  // Edges in (from, to], for times at or after the last restart.
  uint64_t edgesIn(std::chrono::nanoseconds from, std::chrono::nanoseconds to) const;
  // The nanosecond of the first edge after t; none while stopped.
  std::optional<std::chrono::nanoseconds> nextEdgeAfter(std::chrono::nanoseconds t) const;

 private:
  // Edges in (origin, t].
  int64_t edgesUpTo(std::chrono::nanoseconds t) const;

  double m_hertz = kDefaultHertz;
  std::chrono::nanoseconds m_origin{0};
};

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Converter.h"

#include <cmath>

namespace {
constexpr double kNanosecondsPerSecond = 1e9;
}

void Converter::setHertz(double hertz, std::chrono::nanoseconds now) {
  m_hertz = runs(hertz) ? hertz : 0;
  m_origin = now;
}

int64_t Converter::edgesUpTo(std::chrono::nanoseconds t) const {
  const auto elapsed = static_cast<double>((t - m_origin).count());
  return static_cast<int64_t>(std::floor(elapsed * m_hertz / kNanosecondsPerSecond));
}

uint64_t Converter::edgesIn(std::chrono::nanoseconds from, std::chrono::nanoseconds to) const {
  return static_cast<uint64_t>(edgesUpTo(to) - edgesUpTo(from));
}

std::optional<std::chrono::nanoseconds> Converter::nextEdgeAfter(std::chrono::nanoseconds t) const {
  if (m_hertz == 0) {
    return std::nullopt;
  }
  // An edge rarely falls on a whole nanosecond; it belongs to the first one
  // at or past it. The estimate below can be a nanosecond off by rounding;
  // step it until it agrees with edgesUpTo, since the gate must move exactly
  // when its edge is counted, not a nanosecond before or after.
  const int64_t next = edgesUpTo(t) + 1;
  const double offset = std::ceil(static_cast<double>(next) * kNanosecondsPerSecond / m_hertz);
  auto edge = m_origin + std::chrono::nanoseconds(static_cast<int64_t>(offset));
  while (edgesUpTo(edge) < next) {
    ++edge;
  }
  while (edgesUpTo(edge - std::chrono::nanoseconds(1)) >= next) {
    --edge;
  }
  return edge;
}

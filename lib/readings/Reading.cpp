// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Reading.h"

std::optional<double> Reading::trustedHertz() const {
  if (timedOut || overRange) {
    return std::nullopt;
  }
  return frequencyHertz;
}

// Both edges belong to the band: a limit is the last frequency still accepted.
bool Limits::passes(const Reading& reading) const {
  if (!any()) {
    return true;
  }
  const std::optional<double> trusted = reading.trustedHertz();
  if (!trusted) {
    return false;
  }
  const double hertz = *trusted;
  return (!minimumHertz || hertz >= *minimumHertz) && (!maximumHertz || hertz <= *maximumHertz);
}

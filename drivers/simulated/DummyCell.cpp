// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DummyCell.h"

#include <cmath>

// Turns the DAC's output and the mode byte into the converter's input voltage. converterMillivolts
// alone changes the state, restarting the settling curve when the target or switches change; the
// other methods only compute from it.
uint8_t DummyCell::switchedBy(uint8_t modeByte) const {
  uint8_t switched = 0;
  for (int n = 0; n < kSwitches; ++n) {
    const std::optional<bool> closed = m_stuck[static_cast<size_t>(n)];
    const bool closedAtRest = ((kClosedAtRest >> n) & 1) != 0;
    // A stuck contact overrides its bit: D0 stuck open differs from its closed rest, so it counts
    // as switched.
    const bool set = closed ? *closed != closedAtRest : ((modeByte >> n) & 1) != 0;
    switched = static_cast<uint8_t>(switched | (set ? 1 << n : 0));
  }
  return switched;
}

double DummyCell::settledMillivolts(int dacMillivolts, uint8_t switched) {
  if ((switched & kWeReOpen) != 0) {
    return 0;
  }
  const double lifted =
      dacMillivolts + ((switched & kThreeElectrodes) != 0 ? kThreeElectrodeMillivolts : 0);
  // With D1 and D2 set, 220 mV settles at (220 + 250) / 4.7 = 100 mV.
  return (switched & kOneMegohm) != 0 ? lifted / kResistorRatio : lifted;
}

double DummyCell::millivoltsAt(std::chrono::nanoseconds now) const {
  if ((m_switched & kCapacitor) == 0) {
    return m_target;
  }
  const std::chrono::duration<double> elapsed = now - m_since;
  const std::chrono::duration<double> tau = kTimeConstant;
  // After 47 ms about 37% of the step remains.
  return m_target + (m_from - m_target) * std::exp(-elapsed / tau);
}

double DummyCell::converterMillivolts(int dacMillivolts, uint8_t modeByte,
                                      std::chrono::nanoseconds now) {
  const uint8_t switched = switchedBy(modeByte);
  const double target = settledMillivolts(dacMillivolts, switched);
  if (!m_started || target != m_target || switched != m_switched) {
    // Must come before the fields below change, as millivoltsAt reads the old curve. The first
    // call starts settled.
    m_from = m_started ? millivoltsAt(now) : target;
    m_target = target;
    m_switched = switched;
    m_since = now;
    m_started = true;
  }
  return millivoltsAt(now);
}

double DummyCell::unsettledMillivolts(std::chrono::nanoseconds now) const {
  return millivoltsAt(now) - m_target;
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The test fixture's dummy cell, between the module's DAC output and its
// converter's input: known resistors and a capacitor on the electrode lines,
// switched by the module's four working-mode bits as a real cell's
// configuration would be. Each bit set switches its part of the cell from
// rest; with every bit clear the converter sees the DAC's output as it is.
//
// - D0 "WE-RE" set opens the link between the working and the reference
//   electrode: the converter sits at its zero-input frequency whatever the
//   DAC.
// - D1 "AE" set brings the auxiliary electrode in (3 electrodes in place of
//   2): the cell's divider lifts the input by kThreeElectrodeMillivolts, an
//   offset of that many mV times the unit's gain.
// - D2 "4.7M/1M" set puts 1 MOhm in place of 4.7 MOhm: the gain is divided
//   by their ratio.
// - D3 "100 nF" set puts the capacitor across the input behind 470 kOhm:
//   the input follows any change along a first-order curve of time
//   constant kTimeConstant, so that a reading taken soon after a change is
//   off the line.
//
// A switch's contact may be stuck open or closed whatever its bit. D0's
// contact is the WE-RE link, closed at rest: stuck open, the converter
// always sits at its zero-input frequency; stuck closed, the link never
// opens. The others' contacts close when their bits are set: stuck open,
// the bit does nothing; stuck closed, its part is always in.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "SimulatedExport.h"

class DummyCell {
 public:
  static constexpr int kSwitches = 4;
  static constexpr uint8_t kWeReOpen = 1;
  static constexpr uint8_t kThreeElectrodes = 2;
  static constexpr uint8_t kOneMegohm = 4;
  static constexpr uint8_t kCapacitor = 8;
  // The switches whose contacts are closed at rest.
  static constexpr uint8_t kClosedAtRest = kWeReOpen;
  static constexpr double kThreeElectrodeMillivolts = 250;
  static constexpr double kResistorRatio = 4.7;
  // 100 nF x 470 kOhm.
  static constexpr std::chrono::nanoseconds kTimeConstant = std::chrono::milliseconds(47);

  // Per switch: none when it works, or the state its contact is stuck in
  // (true: closed).
  using StuckSwitches = std::array<std::optional<bool>, kSwitches>;

  explicit DummyCell(const StuckSwitches& stuck = {}) : m_stuck(stuck) {}

  // The switches a mode byte leaves switched from rest, the stuck ones as
  // their contacts are.
  uint8_t switchedBy(uint8_t modeByte) const;
  // The converter's input at now, in mV from its zero input, for the DAC's
  // output and the mode byte as they are at now. A change of either starts
  // the input on its way to its new value from where it was.
  double converterMillivolts(int dacMillivolts, uint8_t modeByte, std::chrono::nanoseconds now);

  // As the last call left them.
  uint8_t switched() const { return m_switched; }
  // How far the input is from where it settles, at now; 0 without the
  // capacitor.
  SIMULATED_EXPORT double unsettledMillivolts(std::chrono::nanoseconds now) const;

 private:
  static double settledMillivolts(int dacMillivolts, uint8_t switched);
  double millivoltsAt(std::chrono::nanoseconds now) const;

  StuckSwitches m_stuck;
  bool m_started = false;
  uint8_t m_switched = 0;
  double m_target = 0;
  double m_from = 0;
  std::chrono::nanoseconds m_since{0};
};

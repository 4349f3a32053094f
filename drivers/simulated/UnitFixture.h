// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A unit on a test fixture, a model for a plan to test against: the fixture
// feeds the module's DAC output through its dummy cell (DummyCell, switched by
// the working-mode bits) to the converter's input, so that the converter's
// frequency follows the DAC, hertzAtZero + hertzPerMillivolt x input in mV
// (never below 0). A unit named by its serial number has its
// own gain and offset, drawn reproducibly from the serial within a small
// spread, so that a lot shows a distribution; the converter may jitter, and
// a unit may carry the faults a bad one has.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "DummyCell.h"

struct FixtureSetup {
  double hertzAtZero = 2000;
  double hertzPerMillivolt = 1;
  // Empty: the nominal transfer, unchanged.
  std::string unitSerial;
  // The converter's jitter, as a standard deviation in parts per million,
  // drawn anew for each measurement.
  double noisePpm = 0;
  // Faults: a DAC bit (0, the least significant, to 11) stuck at 0; a
  // working-mode switch stuck open or closed; no converter signal at all; a
  // control byte that always answers this; the gain multiplied by this.
  std::optional<int> stuckDacBit;
  DummyCell::StuckSwitches stuckSwitches;
  bool noConverter = false;
  std::optional<uint8_t> controlByte;
  double gainFactor = 1;
};

class UnitFixture {
 public:
  // Offsets spread by 0.2 % and gains by 0.4 % (one standard deviation),
  // held within three.
  static constexpr double kOffsetSpread = 0.002;
  static constexpr double kGainSpread = 0.004;

  explicit UnitFixture(const FixtureSetup& setup);

  const FixtureSetup& setup() const { return m_setup; }
  // This unit's transfer, its spread and any gain fault applied.
  double hertzAtZero() const { return m_hertzAtZero; }
  double hertzPerMillivolt() const { return m_hertzPerMillivolt; }

  // What reaches the DAC's output from a written code.
  uint16_t dacOutput(uint16_t code) const;
  // The converter's frequency at now for the written DAC code and mode
  // byte; with jitter, a new draw each call.
  double converterHertz(uint16_t code, uint8_t modeByte = 0, std::chrono::nanoseconds now = {});
  const DummyCell& cell() const { return m_cell; }

 private:
  double jitter();

  FixtureSetup m_setup;
  double m_hertzAtZero;
  double m_hertzPerMillivolt;
  DummyCell m_cell;
  std::mt19937_64 m_noise;
};

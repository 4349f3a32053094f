// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The DULO-517's registers: eight consecutive register addresses from its
// base address, wrapping past 255.
//
// Offset 0 writes the DAC's low byte and reads the control byte; offset 1
// writes the DAC's high four bits; offset 2 holds the working-mode byte.
// Reading offset 1 starts a measurement and reading offset 2 asks it to stop;
// the module drives no byte for either. Offsets 4, 5 and 6 are counters 0, 1
// and 2 of the counter chip, offset 7 its control word register (write only).
// Offset 3 is not decoded.
#pragma once

#include <cstdint>
#include <optional>

#include "Clock.h"
#include "CounterBlock.h"
#include "SimulatedExport.h"
#include "UnitFixture.h"

class Dulo517Registers {
 public:
  static constexpr uint8_t kDefaultBaseAddress = 240;
  // The control byte of a module with no measurement in progress.
  static constexpr uint8_t kControlIdle = 40;
  // The control byte from the start of a measurement until its gate closes.
  static constexpr uint8_t kControlMeasuring = 41;
  static constexpr int kDacZeroCode = 2048;

  explicit Dulo517Registers(Clock clock);

  void write(uint8_t address, uint8_t value);
  // The byte the module drives for that address; none for addresses it does
  // not decode.
  std::optional<uint8_t> read(uint8_t address);

  uint8_t baseAddress() const { return m_baseAddress; }
  void setBaseAddress(uint8_t address) { m_baseAddress = address; }

  uint8_t modeByte() const { return m_modeByte; }
  // 0 to 4095.
  SIMULATED_EXPORT uint16_t dacCode() const;
  // The DAC's output: -2048 mV at code 0, 0 mV at code 2048.
  int dacMillivolts() const { return dacCode() - kDacZeroCode; }

  double converterHertz() const { return m_counters.converterHertz(); }
  // 0 or more; 0 stops the converter.
  SIMULATED_EXPORT void setConverterHertz(double hertz);
  SIMULATED_EXPORT GateState gateState();
  // The last whole value read out of counter 0, 1 or 2 over the bus.
  SIMULATED_EXPORT std::optional<uint16_t> lastCounterValue(int counter) const;

  // After this many measurements more have started, the converter runs at
  // hertz from then on: a frequency that steps during a run.
  SIMULATED_EXPORT void stepConverterAfter(uint64_t measurements, double hertz);

  // Puts the module on a test fixture: from now on its converter follows
  // its DAC output through the fixture's cell as the working mode switches
  // it, and the unit's faults show.
  SIMULATED_EXPORT void setFixture(const FixtureSetup& setup);
  // None when the module is not on a fixture.
  const UnitFixture* fixture() const { return m_fixture ? &*m_fixture : nullptr; }
  // The module's clock, which the fixture's cell settles on.
  std::chrono::nanoseconds now() const { return m_clock(); }

 private:
  std::optional<uint8_t> offsetOf(uint8_t address) const;
  uint8_t controlByte();
  void startMeasurement();
  // The converter's frequency for the DAC's output and the working mode, on
  // a fixture.
  void followOutputs();

  Clock m_clock;
  uint8_t m_baseAddress = kDefaultBaseAddress;
  uint8_t m_dacLow = 0;
  uint8_t m_dacHigh = 0;
  uint8_t m_modeByte = 0;
  CounterBlock m_counters;
  std::optional<UnitFixture> m_fixture;
  struct Step {
    uint64_t measurements = 0;
    double hertz = 0;
  };
  std::optional<Step> m_step;
};

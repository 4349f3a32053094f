// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The module's counter block as wired on the board, over time:
//
// - counter 2 (timebase) counts the 5 MHz oscillator with its gate tied high;
//   loaded with 50 it gives one output pulse every 10 us;
// - counter 1 (reference) counts counter 2's output pulses;
// - counter 0 counts the converter's pulses;
// - counters 0 and 1 have the measuring gate as their gate.
//
// The block keeps no timer: on every access it first catches up to the
// clock's now, so counts follow from elapsed time alone, however often the
// registers are read. Catching up steps from one gate move to the next in
// time order, counting the pulses up to each move before making it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "Clock.h"
#include "Converter.h"
#include "CounterChip.h"
#include "MeasuringGate.h"

class CounterBlock {
 public:
  static constexpr int kConverterCounter = 0;
  static constexpr int kReferenceCounter = 1;
  static constexpr int kTimebaseCounter = 2;
  static constexpr std::chrono::nanoseconds kOscillatorPeriod{200};

  // Powers up now: the converter's wave and the oscillator start here.
  explicit CounterBlock(Clock clock);

  void writeControlWord(uint8_t word);
  void writeCount(int counter, uint8_t byte);
  uint8_t readCount(int counter);

  void startMeasurement();
  void requestStop();
  GateState gateState();

  double converterHertz() const { return m_converter.hertz(); }
  // 0 or more; 0 stops the converter.
  void setConverterHertz(double hertz);

  std::optional<uint16_t> lastReadCount(int counter) const;

 private:
  std::chrono::nanoseconds sincePowerUp() const { return m_clock() - m_powerUp; }
  void catchUp();
  std::optional<std::chrono::nanoseconds> nextGateMove() const;
  void runUntil(std::chrono::nanoseconds time);
  void driveGates();

  Clock m_clock;
  std::chrono::nanoseconds m_powerUp;
  // Module time the counters have been brought up to.
  std::chrono::nanoseconds m_time{0};
  CounterChip m_chip;
  Converter m_converter;
  MeasuringGate m_gate;
};

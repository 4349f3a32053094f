// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "CounterBlock.h"

#include <utility>

// Runs the counter chip, converter and measuring gate on one module time, m_time. Public calls
// that touch a count or the gate go through catchUp first, which replays the elapsed time and then
// lets the call act at the present. The gate's level reaches the chip only through driveGates, so
// it is driven here once and again after each gate change.
CounterBlock::CounterBlock(Clock clock) : m_clock(std::move(clock)), m_powerUp(m_clock()) {
  driveGates();
}

void CounterBlock::writeControlWord(uint8_t word) {
  catchUp();
  m_chip.writeControlWord(word);
}

void CounterBlock::writeCount(int counter, uint8_t byte) {
  catchUp();
  m_chip.writeCount(counter, byte);
}

uint8_t CounterBlock::readCount(int counter) {
  catchUp();
  return m_chip.readCount(counter);
}

void CounterBlock::startMeasurement() {
  catchUp();
  m_gate.arm();
  driveGates();
}

void CounterBlock::requestStop() {
  catchUp();
  m_gate.requestClose();
}

GateState CounterBlock::gateState() {
  catchUp();
  return m_gate.state();
}

void CounterBlock::setConverterHertz(double hertz) {
  catchUp();
  // Catching up first counts the time already past at the old frequency.
  m_converter.setHertz(hertz, m_time);
}

std::optional<uint16_t> CounterBlock::lastReadCount(int counter) const {
  return m_chip.lastReadCount(counter);
}

void CounterBlock::catchUp() {
  const std::chrono::nanoseconds now = sincePowerUp();
  for (auto move = nextGateMove(); move && *move <= now; move = nextGateMove()) {
    // Counts the pulse on the edge itself under the old gate level.
    runUntil(*move);
    m_gate.converterEdge();
    driveGates();
  }
  runUntil(now);
}

std::optional<std::chrono::nanoseconds> CounterBlock::nextGateMove() const {
  if (!m_gate.awaitsEdge()) {
    return std::nullopt;
  }
  return m_converter.nextEdgeAfter(m_time);
}

void CounterBlock::runUntil(std::chrono::nanoseconds time) {
  // Dividing before subtracting keeps part periods: 300 to 400 ns gives 2 - 1 = 1 pulse.
  const auto oscillatorPulses =
      static_cast<uint64_t>(time / kOscillatorPeriod - m_time / kOscillatorPeriod);
  const uint64_t timebasePulses = m_chip.clock(kTimebaseCounter, oscillatorPulses);
  // The timebase must run first, since its output pulses are this counter's clock.
  m_chip.clock(kReferenceCounter, timebasePulses);
  m_chip.clock(kConverterCounter, m_converter.edgesIn(m_time, time));
  m_time = time;
}

void CounterBlock::driveGates() {
  m_chip.setGate(kConverterCounter, m_gate.isHigh());
  m_chip.setGate(kReferenceCounter, m_gate.isHigh());
}

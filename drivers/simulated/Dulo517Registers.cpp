// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dulo517Registers.h"

#include <utility>

namespace {
constexpr uint8_t kRegisterCount = 8;
constexpr uint8_t kDacLow = 0;
constexpr uint8_t kDacHigh = 1;
constexpr uint8_t kWorkingMode = 2;
constexpr uint8_t kControl = 0;
constexpr uint8_t kStartMeasurement = 1;
constexpr uint8_t kStopMeasurement = 2;
constexpr uint8_t kCounter0 = 4;
constexpr uint8_t kCounter1 = 5;
constexpr uint8_t kCounter2 = 6;
constexpr uint8_t kCounterControlWord = 7;
}  // namespace

Dulo517Registers::Dulo517Registers(Clock clock) : m_clock(clock), m_counters(std::move(clock)) {}

std::optional<uint8_t> Dulo517Registers::offsetOf(uint8_t address) const {
  const uint8_t offset = static_cast<uint8_t>(address - m_baseAddress);
  if (offset >= kRegisterCount) {
    return std::nullopt;
  }
  return offset;
}

void Dulo517Registers::write(uint8_t address, uint8_t value) {
  const uint8_t offset = offsetOf(address).value_or(kRegisterCount);
  switch (offset) {
    case kDacLow:
      m_dacLow = value;
      followOutputs();
      break;
    case kDacHigh:
      m_dacHigh = value;
      followOutputs();
      break;
    case kWorkingMode:
      m_modeByte = value;
      // Only a switch that moves changes the input: a converter that
      // jitters takes no new draw for a byte that switches nothing.
      if (m_fixture && m_fixture->cell().switchedBy(value) != m_fixture->cell().switched()) {
        followOutputs();
      }
      break;
    case kCounter0:
    case kCounter1:
    case kCounter2:
      m_counters.writeCount(offset - kCounter0, value);
      break;
    case kCounterControlWord:
      m_counters.writeControlWord(value);
      break;
    default:
      break;
  }
}

std::optional<uint8_t> Dulo517Registers::read(uint8_t address) {
  const uint8_t offset = offsetOf(address).value_or(kRegisterCount);
  switch (offset) {
    case kControl:
      return controlByte();
    case kStartMeasurement:
      startMeasurement();
      return std::nullopt;
    case kStopMeasurement:
      m_counters.requestStop();
      return std::nullopt;
    case kCounter0:
    case kCounter1:
    case kCounter2:
      return m_counters.readCount(offset - kCounter0);
    default:
      return std::nullopt;
  }
}

uint8_t Dulo517Registers::controlByte() {
  if (m_fixture && m_fixture->setup().controlByte) {
    return *m_fixture->setup().controlByte;
  }
  return m_counters.gateState() == GateState::Closed ? kControlIdle : kControlMeasuring;
}

void Dulo517Registers::setConverterHertz(double hertz) { m_counters.setConverterHertz(hertz); }

GateState Dulo517Registers::gateState() { return m_counters.gateState(); }

std::optional<uint16_t> Dulo517Registers::lastCounterValue(int counter) const {
  return m_counters.lastReadCount(counter);
}

uint16_t Dulo517Registers::dacCode() const {
  // The DAC is 12 bits wide: only the high byte's low nibble reaches it.
  return static_cast<uint16_t>(((m_dacHigh & 0x0F) << 8) | m_dacLow);
}

void Dulo517Registers::stepConverterAfter(uint64_t measurements, double hertz) {
  m_step = Step{measurements, hertz};
}

// A jittering converter takes a new frequency for each measurement, and so
// does one whose input is still settling: the frequency a measurement finds
// is the one its start found.
void Dulo517Registers::startMeasurement() {
  if (m_fixture &&
      (m_fixture->setup().noisePpm != 0 || m_fixture->cell().unsettledMillivolts(m_clock()) != 0)) {
    followOutputs();
  }
  if (m_step && m_step->measurements-- == 0) {
    m_counters.setConverterHertz(m_step->hertz);
    m_step.reset();
  }
  m_counters.startMeasurement();
}

void Dulo517Registers::setFixture(const FixtureSetup& setup) {
  m_fixture.emplace(setup);
  followOutputs();
}

void Dulo517Registers::followOutputs() {
  if (m_fixture) {
    m_counters.setConverterHertz(m_fixture->converterHertz(dacCode(), m_modeByte, m_clock()));
  }
}

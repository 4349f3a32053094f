// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "CounterChip.h"

namespace {
constexpr int kReadBackCommand = 3;
constexpr uint8_t kLatchCommand = 0;
// A count written as 0 counts 65536 pulses, as on the chip.
constexpr uint32_t kZeroCount = 65536;
}  // namespace

void CounterChip::writeControlWord(uint8_t word) {
  const int select = word >> 6;
  const uint8_t access = (word >> 4) & 0x03;
  if (select == kReadBackCommand || access == kLatchCommand) {
    return;
  }
  Counter& c = m_counters.at(select);
  c.loaded = false;
  c.readHigh = false;
  c.writeHigh = false;
}

void CounterChip::writeCount(int counter, uint8_t byte) {
  Counter& c = m_counters.at(counter);
  c.writeHigh = !c.writeHigh;
  if (c.writeHigh) {
    c.lowWritten = byte;
    return;
  }
  // The chip takes a new count on the clock pulse after its high byte; the
  // simulation takes it at once.
  const uint32_t count = (uint32_t{byte} << 8) | c.lowWritten;
  c.reload = count == 0 ? kZeroCount : count;
  c.count = c.reload;
  c.loaded = true;
}

uint8_t CounterChip::readCount(int counter) {
  Counter& c = m_counters.at(counter);
  const auto live = static_cast<uint16_t>(c.count);
  c.readHigh = !c.readHigh;
  if (c.readHigh) {
    c.lowRead = static_cast<uint8_t>(live & 0xFF);
    return c.lowRead;
  }
  const auto high = static_cast<uint8_t>(live >> 8);
  c.lastRead = static_cast<uint16_t>((high << 8) | c.lowRead);
  return high;
}

void CounterChip::setGate(int counter, bool high) {
  Counter& c = m_counters.at(counter);
  if (high && !c.gateHigh && c.loaded) {
    c.count = c.reload;
  }
  c.gateHigh = high;
}

uint64_t CounterChip::clock(int counter, uint64_t pulses) {
  Counter& c = m_counters.at(counter);
  if (!c.loaded || !c.gateHigh) {
    return 0;
  }
  if (pulses < c.count) {
    c.count -= static_cast<uint32_t>(pulses);
    return 0;
  }
  // The c.count-th pulse reloads N and gives the first output pulse; from
  // there every N pulses give another.
  const uint64_t afterFirstReload = pulses - c.count;
  c.count = c.reload - static_cast<uint32_t>(afterFirstReload % c.reload);
  return 1 + afterFirstReload / c.reload;
}

std::optional<uint16_t> CounterChip::lastReadCount(int counter) const {
  return m_counters.at(counter).lastRead;
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// An 8254-style counter chip: three 16-bit down counters and a control word
// register. It has no time of its own: whoever wires it hands each counter
// its clock pulses and its gate level.
//
// Only what the tester programs is modelled: mode 2 (rate generator), binary
// counts, written and read low byte then high byte. A control word that
// selects counter 0, 1 or 2 with any byte access (bits 5-4 not 00) resets
// that counter's byte pointers and stops it until a new count is written; its
// mode, BCD and access bits are not looked at, so the counter always runs as
// described here. Counter latch commands (bits 5-4 = 00) and read-back
// commands (bits 7-6 = 11) are ignored: reads always give the live count.
//
// Mode 2: a count N is loaded; each clock pulse while the gate is high takes
// one off; the pulse that finds the count at 1 reloads N and is the output
// pulse, so the counter reads N, N-1, ..., 1 and gives one output pulse per N
// clocks. A count written as 0 is 65536. While the gate is low the count
// holds; a rising gate reloads N.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

class CounterChip {
 public:
  static constexpr int kCounterCount = 3;

  void writeControlWord(uint8_t word);
  // The next byte of a count: low byte, then high byte.
  void writeCount(int counter, uint8_t byte);
  // The next byte of the live count: low byte, then high byte.
  uint8_t readCount(int counter);
  void setGate(int counter, bool high);
  // Feeds clock pulses to a counter; returns the output pulses it gives.
  uint64_t clock(int counter, uint64_t pulses);
  // The last whole count read out of a counter: its low byte read, then its
  // high byte. None before the first such pair.
  std::optional<uint16_t> lastReadCount(int counter) const;

 private:
  struct Counter {
    // N, 1 to 65536.
    uint32_t reload = 0;
    // N down to 1 once loaded; 65536 reads as 0.
    uint32_t count = 0;
    bool loaded = false;
    // High until whoever wires the chip drives it low.
    bool gateHigh = true;
    // Byte pointers: true when the next read or write is the high byte.
    bool readHigh = false;
    bool writeHigh = false;
    uint8_t lowWritten = 0;
    uint8_t lowRead = 0;
    std::optional<uint16_t> lastRead;
  };

  std::array<Counter, kCounterCount> m_counters;
};

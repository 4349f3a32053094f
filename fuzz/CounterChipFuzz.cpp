// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated counter chip under random sequences of control words, count
// bytes, reads, clock pulses and gate changes, checked against its
// invariants: byte pointers alternate and a control word resets them; a
// loaded counter reads within 1..N (N = 65536 reading 0); mode 2 takes
// pulses off and reloads as a rate generator does; a low gate holds the count
// and a rising one reloads it; an unloaded counter gives no output.
//
// Input: one byte chooses the operation and the counter, the next one or
// three bytes are its operand.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "CounterChip.h"

namespace {

// What the chip must be, counter by counter, as far as it can be known from
// outside.
struct Expected {
  bool loaded = false;
  uint32_t reload = 0;
  // The count, while loaded.
  uint32_t count = 0;
  bool gateHigh = true;
  bool readHigh = false;
  bool writeHigh = false;
  uint8_t lowWritten = 0;
  uint8_t lowRead = 0;
  std::optional<uint16_t> lastRead;
};

[[noreturn]] void broken(const char* invariant, int counter) {
  std::fprintf(stderr, "MISMATCH counter %d: %s\n", counter, invariant);
  std::abort();
}

void check(bool holds, const char* invariant, int counter) {
  if (!holds) {
    broken(invariant, counter);
  }
}

class Exercise {
 public:
  void controlWord(uint8_t word) {
    m_chip.writeControlWord(word);
    const int counter = word >> 6;
    if (counter == 3 || ((word >> 4) & 3) == 0) {
      return;  // read-back and latch commands are ignored
    }
    Expected& e = m_expected[counter];
    e.loaded = false;
    e.readHigh = false;
    e.writeHigh = false;
  }

  void writeCount(int counter, uint8_t byte) {
    m_chip.writeCount(counter, byte);
    Expected& e = m_expected[counter];
    e.writeHigh = !e.writeHigh;
    if (e.writeHigh) {
      e.lowWritten = byte;
      return;
    }
    const uint32_t count = (uint32_t{byte} << 8) | e.lowWritten;
    e.reload = count == 0 ? 65536 : count;
    e.count = e.reload;
    e.loaded = true;
  }

  // A low byte, then a high byte: the pair becomes the last count read.
  void read(int counter) {
    const uint8_t byte = m_chip.readCount(counter);
    Expected& e = m_expected[counter];
    e.readHigh = !e.readHigh;
    if (e.readHigh) {
      e.lowRead = byte;
    } else {
      e.lastRead = static_cast<uint16_t>((byte << 8) | e.lowRead);
    }
    check(m_chip.lastReadCount(counter) == e.lastRead, "byte pointers alternate", counter);
    if (e.loaded) {
      const uint16_t live = static_cast<uint16_t>(e.count);
      check(byte == (e.readHigh ? (live & 0xFF) : (live >> 8)), "reads give the live count",
            counter);
    }
  }

  void clock(int counter, uint64_t pulses) {
    const uint64_t outputs = m_chip.clock(counter, pulses);
    Expected& e = m_expected[counter];
    if (!e.loaded || !e.gateHigh) {
      check(outputs == 0, "a held or unloaded counter gives no output", counter);
      return;
    }
    // Mode 2: the pulse that finds the count at 1 reloads N and is an output.
    uint64_t expectedOutputs = 0;
    if (pulses < e.count) {
      e.count -= static_cast<uint32_t>(pulses);
    } else {
      const uint64_t afterReload = pulses - e.count;
      expectedOutputs = 1 + afterReload / e.reload;
      e.count = e.reload - static_cast<uint32_t>(afterReload % e.reload);
    }
    check(outputs == expectedOutputs, "one output every N pulses", counter);
    check(e.count >= 1 && e.count <= e.reload, "the count stays within 1..N", counter);
  }

  void gate(int counter, bool high) {
    m_chip.setGate(counter, high);
    Expected& e = m_expected[counter];
    if (high && !e.gateHigh && e.loaded) {
      e.count = e.reload;
    }
    e.gateHigh = high;
  }

  // Reads a whole count when the pointer is on the low byte, which leaves
  // the pointer where it was: the reads check the count.
  void look(int counter) {
    if (!m_expected[counter].readHigh) {
      read(counter);
      read(counter);
    }
  }

 private:
  CounterChip m_chip;
  Expected m_expected[CounterChip::kCounterCount];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise chip;
  size_t at = 0;
  const auto next = [&] { return at < size ? data[at++] : uint8_t{0}; };
  while (at < size) {
    const uint8_t op = next();
    const int counter = (op >> 4) % CounterChip::kCounterCount;
    switch (op % 6) {
      case 0:
        chip.controlWord(next());
        break;
      case 1:
        chip.writeCount(counter, next());
        break;
      case 2:
        chip.read(counter);
        break;
      case 3: {
        // Up to 2^24 pulses, so that long runs cross many reloads.
        const uint64_t pulses = next() | (next() << 8) | (uint64_t{next()} << 16);
        chip.clock(counter, pulses);
        break;
      }
      case 4:
        chip.gate(counter, (next() & 1) != 0);
        break;
      default:
        chip.look(counter);
        break;
    }
  }
  return 0;
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The tester's register cycles, driven straight into a simulated bench's I/O
// ports as the driver library hands them on.
#pragma once

#include <cstdint>
#include <utility>

#include "SimulatedBench.h"

// Control rests at 0x0C between strobes. Going to 0x04 drops select-in (bit 3) and latches the
// address from the data lines; going to 0x08 drops init (bit 2) and writes the value. So each byte
// must be on the data lines before its strobe falls.
inline void writeCycle(SimulatedBench& bench, uint8_t address, uint8_t value) {
  constexpr uint16_t kData = SimulatedBench::kDataRegister;
  constexpr uint16_t kControl = SimulatedBench::kControlRegister;
  for (const auto& [port, byte] : {std::pair<uint16_t, uint8_t>{kData, address},
                                   {kControl, 0x04},
                                   {kControl, 0x0C},
                                   {kData, value},
                                   {kControl, 0x08},
                                   {kControl, 0x0C}}) {
    bench.writePort(port, byte);
  }
}

inline uint8_t readCycle(SimulatedBench& bench, uint8_t address) {
  constexpr uint16_t kData = SimulatedBench::kDataRegister;
  constexpr uint16_t kControl = SimulatedBench::kControlRegister;
  // After the address is latched, 0x2E turns the data lines to inputs with init still high, and
  // only then 0x2A drops init, so that the fall counts as a read and not as a write.
  for (const auto& [port, byte] : {std::pair<uint16_t, uint8_t>{kData, address},
                                   {kControl, 0x04},
                                   {kControl, 0x0C},
                                   {kControl, 0x2E},
                                   {kControl, 0x2A}}) {
    bench.writePort(port, byte);
  }
  // Must come before 0x0C goes out: from then on the data register gives back the PC's own latch.
  const uint8_t value = bench.readPort(kData);
  bench.writePort(kControl, 0x0C);
  return value;
}

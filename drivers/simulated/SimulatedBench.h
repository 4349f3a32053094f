// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A PC's first parallel port with a DULO-517 on it, wired as on the bench:
// port lines into the bus decoder, the decoder into the module's registers
// and any other devices put on the bus.
#pragma once

#include <cstdint>
#include <vector>

#include "BusDecoder.h"
#include "BusDevices.h"
#include "Clock.h"
#include "Dulo517Registers.h"
#include "ParallelPort.h"
#include "SimulatedExport.h"

class SIMULATED_EXPORT SimulatedBench {
 public:
  // I/O addresses of the first PC parallel port.
  static constexpr uint16_t kDataRegister = 0x378;
  static constexpr uint16_t kControlRegister = 0x37A;

  // On the host's clock.
  SimulatedBench();
  explicit SimulatedBench(Clock clock);
  ~SimulatedBench();

  // One I/O port access from the PC. Addresses that are not the parallel
  // port's data or control register read 0xFF and ignore writes.
  uint8_t readPort(uint16_t address);
  void writePort(uint16_t address, uint8_t value);

  Dulo517Registers& module() { return m_module; }
  const Dulo517Registers& module() const { return m_module; }
  // Out of line, as everything here that reaches into the decoder: its type
  // stays the library's own.
  uint64_t busCycles() const;

  // Puts a device on the bus, in place of any already at that address.
  void addDevice(uint8_t address, uint8_t answer) { m_devices.add(address, answer); }
  void removeDevice(uint8_t address) { m_devices.remove(address); }
  // Sorted by address.
  std::vector<BusDevice> devices() const;

 private:
  Dulo517Registers m_module;
  BusDevices m_devices;
  BusDecoder m_decoder;
  ParallelPort m_port;
};

// The bench behind the simulated driver library's five functions.
SIMULATED_EXPORT SimulatedBench& simulatedBench();

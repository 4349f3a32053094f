// A PC's first parallel port with a DULO-517 on it, wired as on the bench:
// port lines into the module's bus decoder, the decoder into the module's
// registers.
#pragma once

#include <cstdint>

#include "BusDecoder.h"
#include "Dulo517Registers.h"
#include "ParallelPort.h"

class SimulatedBench {
 public:
  // I/O addresses of the first PC parallel port.
  static constexpr uint16_t kDataRegister = 0x378;
  static constexpr uint16_t kControlRegister = 0x37A;

  SimulatedBench();

  // One I/O port access from the PC. Addresses that are not the parallel
  // port's data or control register read 0xFF and ignore writes.
  uint8_t readPort(uint16_t address);
  void writePort(uint16_t address, uint8_t value);

  Dulo517Registers& module() { return m_module; }
  const Dulo517Registers& module() const { return m_module; }
  uint64_t busCycles() const { return m_decoder.cycles(); }

 private:
  Dulo517Registers m_module;
  BusDecoder m_decoder;
  ParallelPort m_port;
};

// The bench behind the simulated driver library's four functions.
SimulatedBench& simulatedBench();

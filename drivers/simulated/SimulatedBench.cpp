// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimulatedBench.h"

#include <utility>

namespace {
constexpr uint8_t kNothingThere = 0xFF;
}

SimulatedBench::SimulatedBench() : SimulatedBench(hostClock) {}

// Members are built in the order the header declares them, not the order written here. The port
// keeps a reference to the decoder, which is itself handed the module and the devices, so keep the
// port declared last.
SimulatedBench::SimulatedBench(Clock clock)
    : m_module(std::move(clock)), m_decoder(m_module, m_devices), m_port(m_decoder) {}

// Out of line: the parts it takes down are the library's own.
SimulatedBench::~SimulatedBench() = default;

uint8_t SimulatedBench::readPort(uint16_t address) {
  switch (address) {
    case kDataRegister:
      return m_port.readData();
    case kControlRegister:
      // Gives back the control byte as last written, not the levels at the connector.
      return m_port.readControl();
    default:
      return kNothingThere;
  }
}

void SimulatedBench::writePort(uint16_t address, uint8_t value) {
  switch (address) {
    case kDataRegister:
      m_port.writeData(value);
      break;
    case kControlRegister:
      m_port.writeControl(value);
      break;
    default:
      break;
  }
}

uint64_t SimulatedBench::busCycles() const { return m_decoder.cycles(); }

std::vector<BusDevice> SimulatedBench::devices() const { return m_devices.list(); }

SimulatedBench& simulatedBench() {
  // Built on the first call, on the host's clock, then shared by every caller.
  static SimulatedBench bench;
  return bench;
}

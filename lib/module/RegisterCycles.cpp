// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegisterCycles.h"

#include "VicPort.h"

namespace {

// The parallel port, at the first PC port's standard I/O addresses.
constexpr uint16_t kDataRegister = 0x378;
constexpr uint16_t kControlRegister = 0x37A;

// Control register values that sequence the bus phases (bit 5 set: the data
// lines are inputs so the module can drive them).
constexpr uint8_t kSelectHigh = 0x04;      // select-in released
constexpr uint8_t kBusRest = 0x0C;         // select-in low: latches the address
constexpr uint8_t kWriteStrobe = 0x08;     // init low: the module takes the data
constexpr uint8_t kReadTurnaround = 0x2E;  // data lines to inputs, auto-feed low
constexpr uint8_t kReadStrobe = 0x2A;      // init low: the module drives the data

// Select-in falls while the register address is on the data lines: the
// module latches it.
void addressPhase(uint8_t address) {
  TVicPort::WriteByte(kDataRegister, address);
  TVicPort::WriteByte(kControlRegister, kSelectHigh);
  TVicPort::WriteByte(kControlRegister, kBusRest);
}

}  // namespace

void writeRegisterCycle(uint8_t address, uint8_t value) {
  addressPhase(address);
  TVicPort::WriteByte(kDataRegister, value);
  TVicPort::WriteByte(kControlRegister, kWriteStrobe);
  TVicPort::WriteByte(kControlRegister, kBusRest);
}

uint8_t readRegisterCycle(uint8_t address) {
  addressPhase(address);
  TVicPort::WriteByte(kControlRegister, kReadTurnaround);
  TVicPort::WriteByte(kControlRegister, kReadStrobe);
  const uint8_t value = TVicPort::ReadByte(kDataRegister);
  TVicPort::WriteByte(kControlRegister, kBusRest);
  return value;
}

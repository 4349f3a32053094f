// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The bus decoder: turns the parallel port's line changes into register
// writes and reads, for the module's registers and the other devices on its
// bus.
//
// Address phase: select-in falling while the PC drives the data lines
// latches the register address. Write phase: init falling while the PC still
// drives the data lines takes the byte on them. Read phase: while the PC's
// data lines are inputs and init is low, the decoder puts the addressed
// register on the lines.
//
// Every answer pulls data lines low against the port's pull-ups, so when the
// module and another device both answer an address the lines carry the AND
// of their bytes.
#pragma once

#include <cstdint>

#include "BusLines.h"

class BusDevices;
class Dulo517Registers;

class BusDecoder : public PortPeripheral {
 public:
  BusDecoder(Dulo517Registers& registers, const BusDevices& devices);

  void linesChanged(const BusLines& lines) override;
  std::optional<uint8_t> driveData() override;

  // Address phases seen: one per register cycle.
  uint64_t cycles() const { return m_cycles; }

 private:
  Dulo517Registers& m_registers;
  const BusDevices& m_devices;
  BusLines m_lines;
  uint8_t m_address = 0;
  uint64_t m_cycles = 0;
};

// The module's bus decoder: turns the parallel port's line changes into
// register writes and reads.
//
// Address phase: select-in falling while the PC drives the data lines
// latches the register address. Write phase: init falling while the PC still
// drives the data lines takes the byte on them. Read phase: while the PC's
// data lines are inputs and init is low, the decoder puts the addressed
// register on the lines.
#pragma once

#include <cstdint>

#include "BusLines.h"

class Dulo517Registers;

class BusDecoder : public PortPeripheral {
 public:
  explicit BusDecoder(Dulo517Registers& registers);

  void linesChanged(const BusLines& lines) override;
  std::optional<uint8_t> driveData() override;

  // Address phases seen: one per register cycle.
  uint64_t cycles() const { return m_cycles; }

 private:
  Dulo517Registers& m_registers;
  BusLines m_lines;
  uint8_t m_address = 0;
  uint64_t m_cycles = 0;
};

// The PC parallel port at 0x378, reached through libieee1284: turns the
// register accesses of the bench program into the library's line-level calls.
#pragma once

#include <ieee1284.h>

#include <cstdint>

class Ieee1284Port {
 public:
  // True when the port is open and claimed. Failures are explained on stderr.
  bool open();
  void close();
  // 0xFF for any register but the data register, and while not open.
  uint8_t read(uint16_t address) const;
  void write(uint16_t address, uint8_t value);

 private:
  void checkReverse(int capabilities);
  void writeControl(uint8_t value);
  void setReverse(bool reverse);

  parport_list m_ports{};
  parport* m_port = nullptr;
  // Data lines are inputs.
  bool m_reverse = false;
};

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The PC parallel port at 0x378, reached through libieee1284: turns the
// register accesses of the bench program into the library's line-level calls.
#pragma once

#include <ieee1284.h>

#include <cstdint>
#include <string>

#include "PortLock.h"

class Ieee1284Port {
 public:
  Ieee1284Port() = default;
  Ieee1284Port(const Ieee1284Port&) = delete;
  Ieee1284Port& operator=(const Ieee1284Port&) = delete;

  // True when the port is open and claimed; opens it unless it is. The port
  // is the one DULO517_PORT names (parport1, /dev/parport1), or without it
  // the one at 0x378, else the first there is. Failures are explained on
  // stderr, in one line, and the same explanation is not repeated until the
  // port has been open or closed since.
  bool open();
  // Afterwards the port is as before its first use.
  void close();

  // The bench program reads and writes before it opens the driver. While the
  // port is closed and no open has failed since, the first access opens it;
  // after a failure accesses only wait for the next open(). 0xFF for any
  // register but the data register, and while not open.
  uint8_t read(uint16_t address);
  void write(uint16_t address, uint8_t value);

  // "parport0 at 0x378", the explanation of the last failure (without the
  // program's prefix), or what has not happened yet.
  const std::string& status() const { return m_status; }

 private:
  enum class State { Closed, Open, Failed };

  bool openAtFirstUse();
  void fail(const std::string& message);
  void report(const std::string& message);
  void checkReverse(int capabilities);
  void writeControl(uint8_t value);
  void setReverse(bool reverse);

  State m_state = State::Closed;
  PortLock m_lock;
  parport_list m_ports{};
  parport* m_port = nullptr;
  // Data lines are inputs.
  bool m_reverse = false;
  std::string m_status = "Parallel port not opened yet";
  std::string m_lastReport;
};

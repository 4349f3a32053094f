// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Byte access to the PC's I/O ports through the port driver library.
#pragma once

#include <cstdint>

class TVicPort {
 public:
  TVicPort() = default;
  // Closes the driver once more, open or not: the driver library takes a
  // second close as harmless, and this way no exit path leaves it open.
  ~TVicPort();

  TVicPort(const TVicPort&) = delete;
  TVicPort& operator=(const TVicPort&) = delete;

  bool OpenDriver();
  void CloseDriver();
  bool DriverOpened() const { return FDriverOpened; }

  // Need no instance and ignore whether the driver is open: the window runs
  // register cycles before it creates its port access object.
  static uint8_t ReadByte(uint16_t address);
  static void WriteByte(uint16_t address, uint8_t value);

  // The driver's one line for the user: the port it uses, or why it has
  // none. UTF-8, valid until the next driver call.
  static const char* StatusText();

 private:
  bool FDriverOpened = false;
};

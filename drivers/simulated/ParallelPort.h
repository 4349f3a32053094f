// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A software PC parallel port: the data latch, the control register with its
// hardware-inverted lines, and the data direction bit.
#pragma once

#include <cstdint>

#include "BusLines.h"

class ParallelPort {
 public:
  // Control register bits of a standard PC port.
  static constexpr uint8_t kStrobe = 0x01;     // inverted at the connector
  static constexpr uint8_t kAutoFeed = 0x02;   // inverted
  static constexpr uint8_t kInit = 0x04;       // not inverted
  static constexpr uint8_t kSelectIn = 0x08;   // inverted
  static constexpr uint8_t kDirection = 0x20;  // 1: data lines are inputs

  explicit ParallelPort(PortPeripheral& peripheral);

  void writeData(uint8_t value);
  // The latch while the data lines are outputs; what the peripheral drives
  // while they are inputs, 0xFF (pull-ups) when nothing drives them.
  uint8_t readData();

  void writeControl(uint8_t value);
  uint8_t readControl() const { return m_control; }

  BusLines lines() const;

 private:
  PortPeripheral& m_peripheral;
  uint8_t m_dataLatch = 0;
  // Init high and select-in low: the rest state the firmware leaves.
  uint8_t m_control = kInit | kSelectIn;
};

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Expected port operations of the tester, built from whole register cycles.
#pragma once

#include <cstdint>

#include "RecordingDriver.h"

class BusCycles {
 public:
  // data <- address, control <- 0x04, 0x0C, data <- value, control <- 0x08, 0x0C.
  BusCycles& write(uint8_t address, uint8_t value) {
    addressPhase(address);
    m_operations.push_back(recording::portWrite(kData, value));
    m_operations.push_back(recording::portWrite(kControl, 0x08));
    m_operations.push_back(recording::portWrite(kControl, 0x0C));
    return *this;
  }

  // data <- address, control <- 0x04, 0x0C, 0x2E, 0x2A, read data, control <- 0x0C.
  BusCycles& read(uint8_t address, uint8_t answer) {
    addressPhase(address);
    m_operations.push_back(recording::portWrite(kControl, 0x2E));
    m_operations.push_back(recording::portWrite(kControl, 0x2A));
    m_operations.push_back(recording::portRead(kData, answer));
    m_operations.push_back(recording::portWrite(kControl, 0x0C));
    return *this;
  }

  // The DAC's high byte, then its low byte.
  BusCycles& dac(uint8_t baseAddress, int code) {
    write(static_cast<uint8_t>(baseAddress + 1), static_cast<uint8_t>(code >> 8));
    return write(baseAddress, static_cast<uint8_t>(code & 0xFF));
  }

  BusCycles& open() {
    m_operations.push_back(recording::openCall());
    return *this;
  }

  BusCycles& close() {
    m_operations.push_back(recording::closeCall());
    return *this;
  }

  const recording::Operations& operations() const { return m_operations; }

 private:
  static constexpr uint16_t kData = 0x378;
  static constexpr uint16_t kControl = 0x37A;

  void addressPhase(uint8_t address) {
    m_operations.push_back(recording::portWrite(kData, address));
    m_operations.push_back(recording::portWrite(kControl, 0x04));
    m_operations.push_back(recording::portWrite(kControl, 0x0C));
  }

  recording::Operations m_operations;
};

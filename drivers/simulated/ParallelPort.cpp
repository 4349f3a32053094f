// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParallelPort.h"

namespace {
constexpr uint8_t kPulledUp = 0xFF;
}

ParallelPort::ParallelPort(PortPeripheral& peripheral) : m_peripheral(peripheral) {}

void ParallelPort::writeData(uint8_t value) {
  // Latched before lines() is composed, so the peripheral sees the new byte. It is told of each
  // write, even one that repeats the old value.
  m_dataLatch = value;
  m_peripheral.linesChanged(lines());
}

uint8_t ParallelPort::readData() {
  if (lines().dataDriven) {
    return m_dataLatch;
  }
  return m_peripheral.driveData().value_or(kPulledUp);
}

void ParallelPort::writeControl(uint8_t value) {
  m_control = value;
  m_peripheral.linesChanged(lines());
}

// Builds the connector levels afresh from the two registers. The initial control value 0x0C gives
// data driven, init high and select-in low.
BusLines ParallelPort::lines() const {
  BusLines lines;
  lines.dataDriven = (m_control & kDirection) == 0;
  lines.data = m_dataLatch;
  lines.strobeLow = (m_control & kStrobe) != 0;
  lines.autoFeedLow = (m_control & kAutoFeed) != 0;
  lines.initLow = (m_control & kInit) == 0;
  lines.selectInLow = (m_control & kSelectIn) != 0;
  return lines;
}

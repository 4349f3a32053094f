// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "BusDecoder.h"

#include "BusDevices.h"
#include "Dulo517Registers.h"

namespace {
std::optional<uint8_t> wiredAnd(std::optional<uint8_t> a, std::optional<uint8_t> b) {
  if (a && b) {
    return static_cast<uint8_t>(*a & *b);
  }
  return a ? a : b;
}
}  // namespace

BusDecoder::BusDecoder(Dulo517Registers& registers, const BusDevices& devices)
    : m_registers(registers), m_devices(devices) {
  // The port comes up with select-in low and init high; start from that so
  // the first cycle's select-in fall is seen as an edge.
  m_lines.selectInLow = true;
}

void BusDecoder::linesChanged(const BusLines& lines) {
  const bool selectInFell = lines.selectInLow && !m_lines.selectInLow;
  const bool initFell = lines.initLow && !m_lines.initLow;
  if (selectInFell && lines.dataDriven) {
    m_address = lines.data;
    ++m_cycles;
  }
  if (initFell && lines.dataDriven) {
    m_registers.write(m_address, lines.data);
  }
  m_lines = lines;
}

std::optional<uint8_t> BusDecoder::driveData() {
  if (m_lines.dataDriven || !m_lines.initLow) {
    return std::nullopt;
  }
  return wiredAnd(m_registers.read(m_address), m_devices.read(m_address));
}

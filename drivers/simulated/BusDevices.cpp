// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "BusDevices.h"

// Lists and looks up the bus's other devices in one map keyed by address, whose order sorts the
// list.
std::vector<BusDevice> BusDevices::list() const {
  std::vector<BusDevice> devices;
  for (const auto& [address, answer] : m_answers) {
    devices.push_back({address, answer});
  }
  return devices;
}

std::optional<uint8_t> BusDevices::read(uint8_t address) const {
  const auto device = m_answers.find(address);
  if (device == m_answers.end()) {
    return std::nullopt;
  }
  // A device answering 0 still counts as an answer.
  return device->second;
}

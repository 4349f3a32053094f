// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Devices other than the DULO-517 on the module's bus, one byte each: a
// device answers a read cycle at its address with its byte and ignores
// writes. At most one device per address.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct BusDevice {
  uint8_t address;
  uint8_t answer;

  bool operator==(const BusDevice&) const = default;
};

class BusDevices {
 public:
  // Replaces a device already at that address.
  void add(uint8_t address, uint8_t answer) { m_answers[address] = answer; }
  void remove(uint8_t address) { m_answers.erase(address); }
  // Sorted by address.
  std::vector<BusDevice> list() const;
  // The byte a device drives for a read cycle at that address, if one is there.
  std::optional<uint8_t> read(uint8_t address) const;

 private:
  std::map<uint8_t, uint8_t> m_answers;
};

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel port's lines as the module's connector sees them.
#pragma once

#include <cstdint>
#include <optional>

struct BusLines {
  uint8_t data = 0;
  // True while the PC's data lines are outputs; data is then what it drives.
  bool dataDriven = true;
  bool strobeLow = false;
  bool autoFeedLow = false;
  bool initLow = false;
  bool selectInLow = false;
};

// What hangs on the port's connector.
class PortPeripheral {
 public:
  virtual ~PortPeripheral() = default;
  // Called after every change the PC makes to its data or control lines.
  virtual void linesChanged(const BusLines& lines) = 0;
  // The byte the peripheral puts on the data lines now, if it drives them.
  // Called once for each read of the data register while the PC's data
  // lines are inputs.
  virtual std::optional<uint8_t> driveData() = 0;
};

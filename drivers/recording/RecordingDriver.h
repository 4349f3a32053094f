// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A port driver for tests: it records every call the program makes, in
// order, and answers reads from a script, so a test can compare the whole
// sequence of port operations at once.
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace recording {

struct PortOperation {
  enum class Kind { Open, Close, Read, Write };
  Kind kind = Kind::Write;
  uint16_t address = 0;
  uint8_t value = 0;  // the byte written, or the byte a read answered

  bool operator==(const PortOperation&) const = default;
};

using Operations = std::vector<PortOperation>;

PortOperation openCall();
PortOperation closeCall();
PortOperation portRead(uint16_t address, uint8_t answer);
PortOperation portWrite(uint16_t address, uint8_t value);

// Everything recorded since the last reset().
const Operations& operations();

// Forgets the record, the script and the status; opens succeed again.
void reset();

// Reads take their answers from this queue in order; once it is empty they
// answer 0xFF, as an undriven parallel port does.
void scriptReads(std::deque<uint8_t> answers);

// What OpenTVicPort returns from now on.
void setOpenResult(int32_t result);

// What PortLibStatus returns from now on; asking for it is not recorded.
void setStatus(std::string status);

std::ostream& operator<<(std::ostream& out, const PortOperation& operation);

}  // namespace recording

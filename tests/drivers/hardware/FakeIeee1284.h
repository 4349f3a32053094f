// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for libieee1284 and the ppdev node check: records every library
// call and answers from a script, so the hardware driver runs without a port.
#pragma once

#include <ieee1284.h>

#include <ostream>
#include <string>
#include <vector>

namespace fake {

struct Call {
  std::string function;
  // Base address of the port acted on; 0 for calls on the port list.
  unsigned long port = 0;
  // The value, direction or flags passed; 0 when the function takes none.
  int argument = 0;

  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& call);

// A port as libieee1284 lists it.
struct Port {
  std::string name;
  std::string filename;
  unsigned long base = 0;
};

// Ports as libieee1284 lists them with ppdev: parport0, parport1, ... at
// these base addresses, in order.
std::vector<Port> ppdevPorts(const std::vector<unsigned long>& bases);

// The machine the driver finds.
struct Script {
  std::vector<Port> ports = ppdevPorts({0x378});
  int findResult = E1284_OK;
  // errno as the port search leaves it.
  int findErrno = 0;
  int openResult = E1284_OK;
  int openErrno = 0;
  int capabilities = CAP1284_RAW | CAP1284_NIBBLE | CAP1284_BYTE | CAP1284_COMPAT;
  int claimResult = E1284_OK;
  int claimErrno = 0;
  int dataDirResult = E1284_OK;
  int readData = 0;
  bool ppdevDenied = false;
};

void reset(const Script& script);
Script& script();
const std::vector<Call>& calls();
void clearCalls();

// Ports opened and not closed, claimed and not released, lists found and not
// freed.
int openPorts();
int claimedPorts();
int liveLists();

}  // namespace fake

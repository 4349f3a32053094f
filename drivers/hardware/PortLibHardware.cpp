// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The driver library's five functions over the real parallel port. The bench
// program reads and writes before opening, and after a failed open too, and
// closes twice at exit; the port object opens at first use and shrugs the
// rest off.
#include "Ieee1284Port.h"
#include "PortLib.h"

namespace {

Ieee1284Port port;

}  // namespace

extern "C" {

int32_t OpenTVicPort(void) { return port.open() ? 1 : 0; }

void CloseTVicPort(void) { port.close(); }

uint8_t ReadPort(uint16_t address) { return port.read(address); }

void WritePort(uint16_t address, uint8_t value) { port.write(address, value); }

const char* PortLibStatus(void) { return port.status().c_str(); }
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The driver library's five functions over the simulated bench. The
// simulated port needs no opening: it answers whether or not it was opened.
#include "PortLib.h"
#include "SimulatedBench.h"

extern "C" {

int32_t OpenTVicPort(void) { return 1; }

void CloseTVicPort(void) {}

uint8_t ReadPort(uint16_t address) { return simulatedBench().readPort(address); }

void WritePort(uint16_t address, uint8_t value) { simulatedBench().writePort(address, value); }

const char* PortLibStatus(void) { return "Simulated DULO-517 module (no parallel port used)"; }
}

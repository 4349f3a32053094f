// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The port driver library: five functions with C linkage, bound when the
// program is loaded. Each executable links exactly one variant (real parallel
// port or simulated module); no other code knows which.
#pragma once

#include <cstdint>

#define PORTLIB_EXPORT __attribute__((visibility("default")))

extern "C" {

// Non-zero when the driver is now open.
PORTLIB_EXPORT int32_t OpenTVicPort(void);
PORTLIB_EXPORT void CloseTVicPort(void);
// The byte present on the I/O port at that address.
PORTLIB_EXPORT uint8_t ReadPort(uint16_t address);
PORTLIB_EXPORT void WritePort(uint16_t address, uint8_t value);
// One line of UTF-8 for the user: which port the driver uses, or why it has
// none. Valid until the next call of any of these functions.
PORTLIB_EXPORT const char* PortLibStatus(void);
}

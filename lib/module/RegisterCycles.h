// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The module bus over the parallel port: one register written or read by a
// fixed sequence of port operations, issued back to back.
//
// Both cycles begin with the address phase (data <- address, control <- 0x04,
// 0x0C) and leave the control register at 0x0C with the data lines driven.
#pragma once

#include <cstdint>

// Six port writes: the address phase, data <- value, control <- 0x08, 0x0C.
void writeRegisterCycle(uint8_t address, uint8_t value);

// Six port writes and one read: the address phase, control <- 0x2E, 0x2A,
// read the data register, control <- 0x0C. Returns the byte read.
uint8_t readRegisterCycle(uint8_t address);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The DULO-517's registers, as offsets from its base address. A register at
// offset k answers at (base + k) mod 256.
#pragma once

#include <cstdint>

namespace dulo517 {

// Offset 0 takes the DAC's low byte and reads back the control byte.
constexpr uint8_t kDacLowOffset = 0;
constexpr uint8_t kControlByteOffset = 0;
// Offset 1 takes the DAC's high four bits; reading it starts a measurement.
constexpr uint8_t kDacHighOffset = 1;
constexpr uint8_t kStartMeasurementOffset = 1;
// Offset 2 takes the working-mode byte; reading it ends a measurement's gate.
constexpr uint8_t kWorkingModeOffset = 2;
constexpr uint8_t kStopMeasurementOffset = 2;
// An 8254-style counter chip: counters 0, 1 and 2, then its control word.
constexpr uint8_t kConverterCounterOffset = 4;  // counter 0
constexpr uint8_t kReferenceCounterOffset = 5;  // counter 1
constexpr uint8_t kDividerCounterOffset = 6;    // counter 2
constexpr uint8_t kCounterControlOffset = 7;

// Control words: counter 1, 2 or 0; low byte then high byte; mode 2 (rate
// generator); binary count.
constexpr uint8_t kReferenceCounterMode = 0x74;
constexpr uint8_t kDividerCounterMode = 0xB4;
constexpr uint8_t kConverterCounterMode = 0x34;

// Counter 2 divides the module's 5 MHz oscillator by 50: one reference count
// every 10 us.
constexpr uint16_t kDividerCount = 50;
constexpr double kReferenceCountSeconds = 0.00001;
// Counters 0 and 1 count down from here while the measuring gate is open.
constexpr uint16_t kFullCount = 0xFFFF;

// What the control byte reads, 40 to 43; 40 once a measurement's gate has
// closed.
constexpr uint8_t kControlByteLowest = 40;
constexpr uint8_t kControlByteHighest = 43;
constexpr uint8_t kControlByteIdle = 40;

// The DAC is 12 bits wide; code 2048 gives 0 mV, one code is one millivolt.
constexpr int32_t kDacMaximum = 4095;
constexpr int32_t kDacZeroVolt = 2048;

}  // namespace dulo517

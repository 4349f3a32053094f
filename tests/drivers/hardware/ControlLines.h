// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The logical line levels libieee1284 takes for each control byte the bench
// program writes. In the PC control register nStrobe, nAutoFd and nSelectIn
// read inverted and nInit does not; bit 5 is the data direction, no line.
#pragma once

#include <ieee1284.h>

#include <cstdint>

struct ControlByte {
  uint8_t value;
  int levels;
};

inline constexpr ControlByte kControlBytes[] = {
    {0x04, C1284_NSTROBE | C1284_NAUTOFD | C1284_NINIT | C1284_NSELECTIN},
    {0x0C, C1284_NSTROBE | C1284_NAUTOFD | C1284_NINIT},
    {0x08, C1284_NSTROBE | C1284_NAUTOFD},
    {0x2E, C1284_NSTROBE | C1284_NINIT},
    {0x2A, C1284_NSTROBE},
};

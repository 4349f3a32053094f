// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for libieee1284 built for timing the hardware driver: one port
// at 0x378 that opens, claims and switches direction, and plain counters of
// the calls made. No allocation and nothing recorded, so a call costs what
// the caller's side costs. Priced, each call that is one ioctl on a ppdev
// port makes one real ioctl, so that timings speak of a real port.
#pragma once

#include <ieee1284.h>

#include <cstdint>

namespace timing {

struct CallCounts {
  // Every libieee1284 function called.
  uint64_t calls = 0;
  // The ioctls ppdev would need for them: one for each data write, data
  // read, control write and data direction change.
  uint64_t ioctls = 0;
};

CallCounts callCounts();

// Off at start.
void setPriced(bool priced);

// The port the stand-in lists, for calls made without the driver.
parport* benchPort();

}  // namespace timing

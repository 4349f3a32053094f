// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The libieee1284 stand-in as a library a whole program is started with
// (LD_PRELOAD), so that dulo517ctl itself runs on it: one port, parport0 at
// 0x378, which libieee1284 reaches by address through /dev/port, with no
// device node of its own.
#include "FakeIeee1284.h"

namespace {

[[gnu::constructor]] void setUpMachine() {
  fake::Script script;
  script.ports = {{"parport0", "/dev/port", 0x378}};
  // Every read answers as a module at rest does, so that a measurement
  // starts and holds the port.
  script.readData = 40;
  fake::reset(script);
}

}  // namespace

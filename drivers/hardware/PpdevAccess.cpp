// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PpdevAccess.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// libieee1284 looks at the same eight nodes.
constexpr int kNodeCount = 8;

}  // namespace

// libieee1284 quietly gives up on ppdev when it cannot open these nodes, and
// then fails to open the port without any system error, so a user who is not
// in group lp has to be recognised here.
bool ppdevAccessDenied() {
  for (int i = 0; i < kNodeCount; ++i) {
    char node[32];
    std::snprintf(node, sizeof node, "/dev/parport%d", i);
    if (access(node, R_OK | W_OK) != 0 && errno == EACCES) {
      return true;
    }
  }
  return false;
}

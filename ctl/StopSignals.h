// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C, kill, a closed terminal and a closed pipe for a running command:
// the first SIGINT, SIGTERM, SIGHUP or SIGPIPE asks it to end after the
// reading in progress, the second to end at once, between two register
// cycles. The program then exits 128 plus the signal's number, as a shell
// reports a command a signal ended; one that has not ended two seconds
// after the first signal, whatever holds it, is ended then with that
// status.
#pragma once

#include <atomic>

struct StopFlags {
  std::atomic<bool> finish{false};
  std::atomic<bool> now{false};
  // The first signal that asked; 0 while none has.
  std::atomic<int> signal{0};
};

// Installs the handlers; the flags live as long as the program.
const StopFlags& catchStopSignals();

// 128 + the signal that stopped the command, or the command's own status.
int statusAfterSignals(const StopFlags& stop, int status);

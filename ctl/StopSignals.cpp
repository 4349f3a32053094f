// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StopSignals.h"

#include <unistd.h>

#include <csignal>

namespace {

StopFlags flags;

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch these");
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch these");

constexpr int kSignalStatusBase = 128;

// A command asked to stop ends after the reading in progress (at most a
// 655 ms gate and the poll's 1 s bound), and a store call waiting on a
// server gives up within a fraction of a second; should anything still hold
// the program, it ends this long after the first signal all the same.
constexpr unsigned kLastResortSeconds = 2;

void onLastResort(int) { _exit(kSignalStatusBase + flags.signal.load()); }

void onStopSignal(int number) {
  int none = 0;
  if (flags.signal.compare_exchange_strong(none, number)) {
    alarm(kLastResortSeconds);
  }
  if (flags.finish.exchange(true)) {
    flags.now = true;
  }
}

}  // namespace

// A closed pipe is a stop like the others: the statistics still go where
// they can, and a write to the pipe fails with EPIPE instead of killing the
// program.
const StopFlags& catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    sigaction(number, &action, nullptr);
  }
  struct sigaction lastResort {};
  lastResort.sa_handler = onLastResort;
  sigemptyset(&lastResort.sa_mask);
  sigaction(SIGALRM, &lastResort, nullptr);
  return flags;
}

int statusAfterSignals(const StopFlags& stop, int status) {
  const int number = stop.signal.load();
  return number == 0 ? status : kSignalStatusBase + number;
}

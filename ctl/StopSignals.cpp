#include "StopSignals.h"

#include <csignal>

namespace {

StopFlags flags;

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch these");
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch these");

void onStopSignal(int number) {
  if (flags.finish.exchange(true)) {
    flags.now = true;
  } else {
    flags.signal = number;
  }
}

}  // namespace

const StopFlags& catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return flags;
}

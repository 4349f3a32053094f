#include "StopSignals.h"

#include <csignal>

namespace {

StopFlags flags;

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch these");
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch these");

constexpr int kSignalStatusBase = 128;

void onStopSignal(int number) {
  int none = 0;
  flags.signal.compare_exchange_strong(none, number);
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
  return flags;
}

int statusAfterSignals(const StopFlags& stop, int status) {
  const int number = stop.signal.load();
  return number == 0 ? status : kSignalStatusBase + number;
}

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

std::optional<int> stopSignalStatus(const StopFlags& stop) {
  constexpr int kSignalStatusBase = 128;
  const int number = stop.signal.load();
  return number == 0 ? std::nullopt : std::optional<int>(kSignalStatusBase + number);
}

const StopFlags& catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return flags;
}

// Ctrl+C and kill for a running measurement: the first SIGINT or SIGTERM
// asks it to end after the reading in progress, the second to end at once,
// between two register cycles.
#pragma once

#include <atomic>
#include <optional>

struct StopFlags {
  std::atomic<bool> finish{false};
  std::atomic<bool> now{false};
  // The first stop signal's number, for an exit status of 128 + it.
  std::atomic<int> signal{0};
};

// Installs the handlers; the flags live as long as the program.
const StopFlags& catchStopSignals();

// The exit status of a command a stop signal ended, 128 + the signal's
// number as a shell gives it (130 for Ctrl+C); none when no signal came.
std::optional<int> stopSignalStatus(const StopFlags& flags);

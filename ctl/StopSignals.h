// Ctrl+C and kill for a running measurement: the first SIGINT or SIGTERM
// asks it to end after the reading in progress, the second to end at once,
// between two register cycles.
#pragma once

#include <atomic>

struct StopFlags {
  std::atomic<bool> finish{false};
  std::atomic<bool> now{false};
};

// Installs the handlers; the flags live as long as the program.
const StopFlags& catchStopSignals();

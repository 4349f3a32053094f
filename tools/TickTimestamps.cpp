// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into dulo517-sim by scripts/tick-spacing: stands in front of the
// driver library's ReadPort, writes the steady clock's nanoseconds of each
// call as one line to the file DULO517_TICK_LOG names, and passes the call
// on. With Stop/Start unchecked the window reads the port once a tick, for
// the control byte, so the lines are the ticks.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "PortLib.h"

namespace {

using ReadPortFunction = uint8_t (*)(uint16_t);

int logFile() {
  static const int fd = [] {
    const char* path = std::getenv("DULO517_TICK_LOG");
    return path == nullptr ? -1 : open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }();
  return fd;
}

// Written straight away, so that the log is whole however the program ends.
void logNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[32];
  const int length =
      std::snprintf(line, sizeof line, "%lld\n",
                    static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
  if (logFile() >= 0 && write(logFile(), line, static_cast<size_t>(length)) != length) {
    std::abort();
  }
}

}  // namespace

extern "C" PORTLIB_EXPORT uint8_t ReadPort(uint16_t address) {
  static const auto driverReadPort =
      reinterpret_cast<ReadPortFunction>(dlsym(RTLD_NEXT, "ReadPort"));
  logNow();
  return driverReadPort(address);
}

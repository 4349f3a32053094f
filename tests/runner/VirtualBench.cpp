// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualBench.h"

#include <memory>

#include "PortLib.h"

namespace virtualbench {
namespace {

using std::chrono::nanoseconds;

// Routes the port driver's C functions to one shared simulated bench, while the module layer's and
// runner's clocks and waits all read or move a single virtual time counter.
constexpr nanoseconds kPollSpacing = std::chrono::microseconds(200);
// 2026-12-16 12:00 UTC.
constexpr int64_t kUtcStart = 1797422400000;

// Carries on across reset(), so a new bench starts at the time the last one reached.
nanoseconds time{0};
std::unique_ptr<SimulatedBench> current;

int64_t elapsedMilliseconds() {
  // Truncates: four polls of 0.2 ms still read as 0, the fifth gives 1.
  return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

void advance(nanoseconds step) { time += step; }

}  // namespace

SimulatedBench& reset() {
  // Destroys the previous bench, so references to it from earlier calls dangle.
  current = std::make_unique<SimulatedBench>([] { return time; });
  return *current;
}

// Creates the bench on first use, so port access needs no prior reset().
SimulatedBench& bench() { return current ? *current : reset(); }

nanoseconds now() { return time; }

MillisecondClock clock() { return elapsedMilliseconds; }

MeasurementPacing pacing() {
  return {[](int64_t remaining) { advance(std::chrono::milliseconds(remaining)); },
          [] { advance(kPollSpacing); }};
}

RunnerClock runnerClock() {
  return {elapsedMilliseconds, [] { return kUtcStart + elapsedMilliseconds(); },
          [](int64_t wait) { advance(std::chrono::milliseconds(wait)); }};
}

}  // namespace virtualbench

extern "C" {

int32_t OpenTVicPort(void) { return 1; }

void CloseTVicPort(void) {}

uint8_t ReadPort(uint16_t address) { return virtualbench::bench().readPort(address); }

void WritePort(uint16_t address, uint8_t value) { virtualbench::bench().writePort(address, value); }

const char* PortLibStatus(void) { return "Simulated DULO-517 on virtual time"; }
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What one reading costs the machine, the window's busy waits against
// dulo517ctl's sleeping ones, on the simulated module at 10 Hz, 2 kHz and
// 50 kHz: processor time and register cycles per reading (on a real port
// each cycle is seven ioctls).
// Usage: reading-cost [readings per frequency]
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "Dulo517Module.h"
#include "SimulatedBench.h"

namespace {

constexpr double kFrequencies[] = {10, 2000, 50000};

struct Cost {
  double cpuMilliseconds = 0;
  double cycles = 0;
};

double cpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

Cost perReading(const MeasurementPacing& pacing, int readings) {
  SimulatedBench& bench = simulatedBench();
  Dulo517Module module(bench.module().baseAddress(), steadyMilliseconds, pacing);
  module.setUpCounters();
  const double cpuBefore = cpuMilliseconds();
  const uint64_t cyclesBefore = bench.busCycles();
  for (int i = 0; i < readings; ++i) {
    module.readControlByte();
    module.measure();
  }
  return {(cpuMilliseconds() - cpuBefore) / readings,
          static_cast<double>(bench.busCycles() - cyclesBefore) / readings};
}

}  // namespace

int main(int argc, char* argv[]) {
  const int readings = argc > 1 ? std::atoi(argv[1]) : 20;
  if (readings < 1) {
    std::fprintf(stderr, "usage: reading-cost [readings per frequency, 1 or more]\n");
    return 2;
  }
  std::printf("%d readings a frequency; per reading:\n", readings);
  std::printf("%9s %14s %14s %14s %14s\n", "Hz", "window cpu ms", "ctl cpu ms", "window cycles",
              "ctl cycles");
  for (double hertz : kFrequencies) {
    simulatedBench().module().setConverterHertz(hertz);
    const Cost window = perReading(busyPacing(), readings);
    const Cost ctl = perReading(sleepingPacing(), readings);
    std::printf("%9.0f %14.3f %14.3f %14.0f %14.0f\n", hertz, window.cpuMilliseconds,
                ctl.cpuMilliseconds, window.cycles, ctl.cycles);
  }
  return 0;
}

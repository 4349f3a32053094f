// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the tester's measurement on the simulated module across 10 Hz to
// 50 kHz, in real time, and compares each reading with the converter's true
// frequency: the worst and mean error in reference counts, and where a
// reading's time went (the gate's wait, the poll for its close, the rest).
// Exits 1 when a reading is off by more than one reference count; time lost
// to a busy machine shows in the rest, and fails nothing.
// Usage: measurement-sweep [readings per frequency] [busy|sleeping]
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Dulo517Module.h"
#include "RegisterMap.h"
#include "SimulatedBench.h"

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// 1-2-5 steps, and frequencies whose period is no whole number of 10 us
// reference counts.
constexpr double kFrequencies[] = {10,     15,   20,   37.5,  50,    100,   200,   500,   1000,
                                   1234.5, 2000, 5000, 10000, 12345, 20000, 33333, 45000, 50000};
constexpr double kGateMilliseconds = 55;

struct Sweep {
  double worstCounts = 0;
  double totalCounts = 0;
  int readings = 0;
  double longestWait = 0;
  double longestPoll = 0;
  double longestRest = 0;
  // Polls that outlasted what the converter alone explains.
  int pollsOverBudget = 0;
};

// The gate closes on the converter's first edge after the offset-2 read, or
// a whole period after it opened when that comes later; the clock counts
// whole milliseconds.
double pollBudgetMilliseconds(double hertz) {
  const double period = 1000 / hertz;
  return (period > kGateMilliseconds ? 2 * period - kGateMilliseconds : period) + 1;
}

Sweep sweep(Dulo517Module& module, double hertz, int readings) {
  Sweep result;
  for (int i = 0; i < readings; ++i) {
    const auto start = std::chrono::steady_clock::now();
    module.readControlByte();
    const Measurement measurement = module.measure().value();
    const Milliseconds tick = std::chrono::steady_clock::now() - start;
    // The reference counts the converter's pulses truly took.
    const double trueCounts = measurement.converterCount / hertz / dulo517::kReferenceCountSeconds;
    const double error =
        measurement.timing ? std::abs(measurement.referenceCount - trueCounts) : INFINITY;
    result.worstCounts = std::max(result.worstCounts, error);
    result.totalCounts += error;
    ++result.readings;
    const auto wait = static_cast<double>(measurement.waitMilliseconds);
    const auto poll = static_cast<double>(measurement.pollMilliseconds);
    result.longestWait = std::max(result.longestWait, wait);
    result.longestPoll = std::max(result.longestPoll, poll);
    result.longestRest = std::max(result.longestRest, tick.count() - wait - poll);
    result.pollsOverBudget += poll > pollBudgetMilliseconds(hertz) ? 1 : 0;
  }
  return result;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int readings = argc > 1 ? std::atoi(argv[1]) : 200;
  const bool sleeping = argc > 2 && std::strcmp(argv[2], "sleeping") == 0;
  if (readings < 1 || (argc > 2 && !sleeping && std::strcmp(argv[2], "busy") != 0)) {
    std::fprintf(stderr, "usage: measurement-sweep [readings per frequency] [busy|sleeping]\n");
    return 2;
  }
  SimulatedBench& bench = simulatedBench();
  Dulo517Module module(bench.module().baseAddress(), steadyMilliseconds,
                       sleeping ? sleepingPacing() : busyPacing());
  module.setUpCounters();

  std::printf("%s waits, %d readings a frequency; times are the longest of each\n",
              sleeping ? "sleeping" : "busy", readings);
  std::printf("%9s %12s %12s %9s %9s %9s %9s %7s\n", "true Hz", "worst counts", "mean counts",
              "wait ms", "poll ms", "budget", "rest ms", "over");
  bool met = true;
  for (double hertz : kFrequencies) {
    bench.module().setConverterHertz(hertz);
    const Sweep result = sweep(module, hertz, readings);
    const bool ok = result.worstCounts <= 1;
    met = met && ok;
    std::printf("%9.1f %12.3f %12.3f %9.0f %9.0f %9.1f %9.2f %7d%s\n", hertz, result.worstCounts,
                result.totalCounts / result.readings, result.longestWait, result.longestPoll,
                pollBudgetMilliseconds(hertz), result.longestRest, result.pollsOverBudget,
                ok ? "" : "  MISSED");
  }
  return met ? 0 : 1;
}

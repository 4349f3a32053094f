// Runs the tester's measurement on the simulated module across 10 Hz to
// 50 kHz, in real time, and compares what the window would show with the
// converter's true frequency. Exits 1 when a reading is off by more than one
// reference count or a tick takes longer than its budget.
// Usage: measurement-sweep [measurements per frequency]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Dulo517Module.h"
#include "NumberText.h"
#include "RegisterMap.h"
#include "SimulatedBench.h"

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// 1-2-5 steps, and a few whose period is no whole number of reference counts.
constexpr double kFrequencies[] = {10,     15,   20,   50,    100,   200,   500,  1000,
                                   1234.5, 2000, 5000, 10000, 20000, 33333, 50000};
constexpr double kGateMilliseconds = 55;
constexpr double kSlackMilliseconds = 1;

struct Sweep {
  double worstCounts = 0;
  double worstTickMilliseconds = 0;
  QString shownKilohertz;
};

// The gate opens on the converter's next edge and closes on the first edge
// after 55 ms, or a whole period after opening when that comes later.
double tickBudgetMilliseconds(double hertz) {
  const double period = 1000 / hertz;
  return kGateMilliseconds + (period > kGateMilliseconds ? 2 * period : period) +
         kSlackMilliseconds;
}

Sweep sweep(Dulo517Module& module, double hertz, int measurements) {
  Sweep result;
  for (int i = 0; i < measurements; ++i) {
    const auto start = std::chrono::steady_clock::now();
    module.readControlByte();
    const Measurement measurement = module.measure().value();
    const Milliseconds tick = std::chrono::steady_clock::now() - start;
    // The reference counts the converter's pulses truly took.
    const double trueCounts = measurement.converterCount / hertz / dulo517::kReferenceCountSeconds;
    const double error =
        measurement.timing ? std::abs(measurement.referenceCount - trueCounts) : INFINITY;
    result.worstCounts = std::max(result.worstCounts, error);
    result.worstTickMilliseconds = std::max(result.worstTickMilliseconds, tick.count());
    if (measurement.timing) {
      result.shownKilohertz = fixedText(measurement.timing->frequencyHertz / 1000);
    }
  }
  return result;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int measurements = argc > 1 ? std::atoi(argv[1]) : 5;
  if (measurements < 1) {
    std::fprintf(stderr, "usage: measurement-sweep [measurements per frequency, 1 or more]\n");
    return 2;
  }
  SimulatedBench& bench = simulatedBench();
  const MillisecondClock clock = steadyMilliseconds;
  Dulo517Module module(bench.module().baseAddress(), clock);
  module.setUpCounters();

  std::printf("%10s %12s %12s %14s %12s %12s\n", "true Hz", "shown kHz", "true kHz", "worst counts",
              "worst tick", "tick budget");
  bool met = true;
  for (double hertz : kFrequencies) {
    bench.module().setConverterHertz(hertz);
    const Sweep result = sweep(module, hertz, measurements);
    const double budget = tickBudgetMilliseconds(hertz);
    const bool ok = result.worstCounts <= 1 && result.worstTickMilliseconds <= budget;
    met = met && ok;
    std::printf("%10.1f %12s %12s %14.3f %9.2f ms %9.2f ms%s\n", hertz,
                qPrintable(result.shownKilohertz), qPrintable(fixedText(hertz / 1000)),
                result.worstCounts, result.worstTickMilliseconds, budget, ok ? "" : "  MISSED");
  }
  return met ? 0 : 1;
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What both benchmark programs share: benchmarks registered in pairs (the
// tester's whole path against the same work done directly), each reporting
// per-iteration counts, and a summary of the medians and ratios that checks
// the program's targets.
//
// Names are "<operation>/<variant>/full" and "<operation>/<variant>/direct";
// a single benchmark without a counterpart is "<operation>/<variant>".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

struct NamedCount {
  const char* name;
  uint64_t value;
};
using CountSnapshot = std::vector<NamedCount>;

// Counts that go up as the benchmark works (calls, ioctls, bus cycles): each
// is reported as its increase per iteration.
template <typename Counts, typename Operation>
benchmark::internal::Benchmark* registerCounted(const std::string& name, Counts counts,
                                                Operation operation) {
  return benchmark::RegisterBenchmark(name.c_str(), [counts, operation](benchmark::State& state) {
    const CountSnapshot before = counts();
    for (auto _ : state) {
      operation();
    }
    const CountSnapshot after = counts();
    for (size_t i = 0; i < before.size(); ++i) {
      state.counters[before[i].name] =
          benchmark::Counter(static_cast<double>(after[i].value - before[i].value),
                             benchmark::Counter::kAvgIterations);
    }
  });
}

using BenchSetup = void (*)(const benchmark::State&);

// The tester's path and the direct work, as "<name>/full" and "<name>/direct";
// setup runs before each run of either.
template <typename Counts, typename Full, typename Direct>
void registerPair(const std::string& name, BenchSetup setup, Counts counts, Full full,
                  Direct direct) {
  registerCounted(name + "/full", counts, full)->Setup(setup);
  registerCounted(name + "/direct", counts, direct)->Setup(setup);
}

// A counter that must come out at exactly this value per iteration.
struct CountTarget {
  std::string benchmark;
  std::string counter;
  double perIteration;
};

// Pairs whose name contains `variant` must take at most maxRatio times the
// direct work's median.
struct RatioTarget {
  std::string variant;
  double maxRatio;
};

struct Targets {
  std::vector<CountTarget> counts;
  std::vector<RatioTarget> ratios;
};

// Runs the benchmarks the command line selects, prints Google Benchmark's
// table and then the summary; returns 0 when every target was met, 1 when one
// was missed.
int runAndSummarise(int argc, char* argv[], const Targets& targets);

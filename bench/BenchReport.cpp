// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchReport.h"

#include <cstdio>
#include <map>

namespace {

// Runs the registered benchmarks, keeps one result per benchmark name while the console table
// prints, then holds the results against the caller's targets. runAndSummarise drives it:
// MedianReporter fills a map from run name to Median, and printPairs and checkCounts read that map
// once the runs have ended. Ratios and counts are judged apart, and exit status 0 needs both to be
// met.
constexpr const char* kFull = "/full";
constexpr const char* kDirect = "/direct";

struct Median {
  double nanoseconds = 0;
  std::map<std::string, double> counts;
};

// Takes the median of repeated runs, or the one run when there is no
// repetition, while the console reporter prints as usual.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the output usually goes to a log.
  MedianReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the single runs are passed over and the median aggregate is taken;
      // without them there is no aggregate, so the one iteration run stands in for it.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) {
        continue;
      }
      // run_name carries no aggregate suffix, so a median is filed under the benchmark's own name
      // and printPairs can find its /full and /direct endings.
      Median& result = m_medians[run.run_name.str()];
      // CPU time: the core is shared, and time it spends on other
      // processes is no cost of the path.
      result.nanoseconds = run.GetAdjustedCPUTime();
      for (const auto& [name, counter] : run.counters) {
        result.counts[name] = counter.value;
      }
    }
  }

  const std::map<std::string, Median>& medians() const { return m_medians; }

 private:
  std::map<std::string, Median> m_medians;
};

// The length test comes first: without it the subtraction would wrap for a text shorter than the
// ending.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string countsText(const Median& median) {
  std::string text;
  for (const auto& [name, value] : median.counts) {
    char part[64];
    std::snprintf(part, sizeof part, "  %s %g", name.c_str(), value);
    text += part;
  }
  return text;
}

// The first target whose variant occurs anywhere in the name wins, so order matters if two could
// match; null means no limit.
const RatioTarget* ratioTargetFor(const std::string& pair, const Targets& targets) {
  for (const RatioTarget& target : targets.ratios) {
    if (pair.find(target.variant) != std::string::npos) {
      return &target;
    }
  }
  return nullptr;
}

bool printPairs(const std::map<std::string, Median>& medians, const Targets& targets) {
  bool met = true;
  std::printf(
      "\nMedian CPU time per iteration: the tester's path against the same work done directly\n");
  std::printf("%-36s %12s %12s %8s  %s\n", "operation", "full ns", "direct ns", "ratio",
              "counts per iteration (full)");
  for (const auto& [name, full] : medians) {
    if (!endsWith(name, kFull)) {
      const bool paired = endsWith(name, kDirect);
      if (!paired) {
        std::printf("%-36s %12.1f %12s %8s %s\n", name.c_str(), full.nanoseconds, "", "",
                    countsText(full).c_str());
      }
      continue;
    }
    // "data read/plain/full" becomes "data read/plain", and "/direct" added to that names the
    // partner.
    const std::string pair = name.substr(0, name.size() - std::string(kFull).size());
    const auto direct = medians.find(pair + kDirect);
    if (direct == medians.end()) {
      continue;
    }
    const double ratio = full.nanoseconds / direct->second.nanoseconds;
    const RatioTarget* target = ratioTargetFor(pair, targets);
    // 1040 ns against 1000 ns is 1.04 and meets a target of 1.05; 1060 ns misses it.
    const bool ok = target == nullptr || ratio <= target->maxRatio;
    met = met && ok;
    std::printf("%-36s %12.1f %12.1f %8.3f %s%s\n", pair.c_str(), full.nanoseconds,
                direct->second.nanoseconds, ratio, countsText(full).c_str(),
                ok ? "" : "  MISSED: ratio above target");
  }
  return met;
}

bool checkCounts(const std::map<std::string, Median>& medians, const Targets& targets) {
  bool met = true;
  for (const CountTarget& target : targets.counts) {
    const auto median = medians.find(target.benchmark);
    // A benchmark the command line left out, or one without this counter, shows -1 and counts as
    // missed.
    const bool ran = median != medians.end() && median->second.counts.count(target.counter) > 0;
    const double value = ran ? median->second.counts.at(target.counter) : -1;
    const bool ok = ran && value == target.perIteration;
    met = met && ok;
    std::printf("target %-34s %-8s %6g per iteration, wanted %g%s\n", target.benchmark.c_str(),
                target.counter.c_str(), value, target.perIteration, ok ? "" : "  MISSED");
  }
  return met;
}

}  // namespace

int runAndSummarise(int argc, char* argv[], const Targets& targets) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const bool ratiosMet = printPairs(reporter.medians(), targets);
  // Called on its own line, not inside the final condition, so the count lines print even when a
  // ratio was missed.
  const bool countsMet = checkCounts(reporter.medians(), targets);
  for (const RatioTarget& target : targets.ratios) {
    std::printf("target %-34s full path at most %.2f times the direct calls\n",
                ("*" + target.variant + "*").c_str(), target.maxRatio);
  }
  return ratiosMet && countsMet ? 0 : 1;
}

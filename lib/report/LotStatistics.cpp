/*
 * Works out a lot's yields, its first failing measurements and each measurement's spread.
 * lotStatistics() first sorts the runs: a kind not asked for is only counted as left out, a run
 * without a verdict only by how it ended, and PASS and FAIL runs become the attempts. Three passes
 * then read the attempts, each adding its own figures to the same LotStatistics. The attempts are
 * pointers into the caller's runs, used only during the call.
 */
#include "LotStatistics.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// A run that never finished has no outcome, which equals neither value, so it is no attempt.
bool isAttempt(const LotRun& run) {
  return run.outcome == Outcome::Pass || run.outcome == Outcome::Fail;
}

void countNoVerdict(const LotRun& run, LotStatistics& lot) {
  if (!run.outcome) {
    ++lot.incompleteRuns;
  } else if (run.outcome == Outcome::Error) {
    ++lot.errorRuns;
  } else if (run.outcome == Outcome::Aborted) {
    ++lot.abortedRuns;
  }
}

// A serial that failed and later passed adds one unit, none to the first passes and one to the
// final passes.
void countUnits(const std::vector<const LotRun*>& attempts, LotStatistics& lot) {
  // Each serial's attempts in time order.
  std::map<QString, std::vector<const LotRun*>> bySerial;
  for (const LotRun* run : attempts) {
    bySerial[run->serial].push_back(run);
  }
  for (auto& [serial, runs] : bySerial) {
    // Stable, so runs with the same start keep the order they came in, which then decides which is
    // first and last.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const LotRun* a, const LotRun* b) { return a->startedMs < b->startedMs; });
    ++lot.units;
    lot.firstPassUnits += runs.front()->outcome == Outcome::Pass ? 1 : 0;
    lot.finalPassUnits += runs.back()->outcome == Outcome::Pass ? 1 : 0;
  }
}

void countFirstFailures(const std::vector<const LotRun*>& attempts, LotStatistics& lot) {
  std::map<QString, int> failures;
  for (const LotRun* run : attempts) {
    const auto first =
        std::find_if(run->measurements.begin(), run->measurements.end(),
                     [](const MeasurementRecord& m) { return m.outcome == Outcome::Fail; });
    // A FAIL run with no failing measurement adds nothing, so the entries may sum to less than the
    // failed attempts.
    if (run->outcome == Outcome::Fail && first != run->measurements.end()) {
      ++failures[first->name];
    }
  }
  for (const auto& [name, count] : failures) {
    lot.pareto.push_back({name, count});
  }
  // The map gave the names in order, and a stable sort keeps that order among equal counts.
  std::stable_sort(
      lot.pareto.begin(), lot.pareto.end(),
      [](const ParetoEntry& a, const ParetoEntry& b) { return a.failures > b.failures; });
}

// The nearer limit decides. With mean 10, deviation 0.5, low 8 and high 13, the high side gives 3
// / 1.5 = 2 and the low side 2 / 1.5 = 1.33, so Cpk is 1.33. A mean outside a limit makes it
// negative.
std::optional<double> cpkOf(const MeasurementSpread& spread) {
  // A yes or no (low and high both 1) has no capability to speak of.
  const bool yesOrNo = spread.low && spread.high && *spread.low == *spread.high;
  if (!spread.standardDeviation || *spread.standardDeviation <= 0 ||
      (!spread.low && !spread.high) || yesOrNo) {
    return std::nullopt;
  }
  const double threeSigma = 3 * *spread.standardDeviation;
  double cpk = std::numeric_limits<double>::infinity();
  if (spread.high) {
    cpk = std::min(cpk, (*spread.high - spread.mean) / threeSigma);
  }
  if (spread.low) {
    cpk = std::min(cpk, (spread.mean - *spread.low) / threeSigma);
  }
  return cpk;
}

// Takes its own copy of the list to sort. Time order matters: measurements are listed as they
// first appear, and the limits kept are those of the latest run.
void spreadOfMeasurements(std::vector<const LotRun*> attempts, LotStatistics& lot) {
  std::stable_sort(attempts.begin(), attempts.end(),
                   [](const LotRun* a, const LotRun* b) { return a->startedMs < b->startedMs; });
  QHash<QString, size_t> index;
  std::vector<std::vector<double>> values;
  for (const LotRun* run : attempts) {
    for (const MeasurementRecord& m : run->measurements) {
      if (!index.contains(m.name)) {
        // index, values and lot.measurements share positions, so all three grow together here.
        index.insert(m.name, lot.measurements.size());
        MeasurementSpread spread;
        spread.name = m.name;
        spread.unit = m.unit;
        lot.measurements.push_back(spread);
        values.emplace_back();
      }
      MeasurementSpread& spread = lot.measurements[index.value(m.name)];
      spread.low = m.low;
      spread.high = m.high;
      if (m.value) {
        values[index.value(m.name)].push_back(*m.value);
      }
    }
  }
  for (size_t at = 0; at < lot.measurements.size(); ++at) {
    MeasurementSpread& spread = lot.measurements[at];
    const std::vector<double>& taken = values[at];
    spread.count = static_cast<int>(taken.size());
    if (taken.empty()) {
      continue;
    }
    double sum = 0;
    for (const double value : taken) {
      sum += value;
    }
    spread.mean = sum / static_cast<double>(taken.size());
    spread.minimum = *std::min_element(taken.begin(), taken.end());
    spread.maximum = *std::max_element(taken.begin(), taken.end());
    if (taken.size() >= 2) {
      double squares = 0;
      for (const double value : taken) {
        squares += (value - spread.mean) * (value - spread.mean);
      }
      // Divides by one less than the count: 9, 10 and 11 have squares summing to 2, over 2, so the
      // deviation is 1. A single value has none, and so no Cpk.
      spread.standardDeviation = std::sqrt(squares / static_cast<double>(taken.size() - 1));
    }
    spread.cpk = cpkOf(spread);
  }
}

}  // namespace

// No units means no yield, rather than a division by zero.
std::optional<double> LotStatistics::firstPassYield() const {
  return units == 0 ? std::nullopt
                    : std::optional<double>(static_cast<double>(firstPassUnits) / units);
}

std::optional<double> LotStatistics::finalYield() const {
  return units == 0 ? std::nullopt
                    : std::optional<double>(static_cast<double>(finalPassUnits) / units);
}

LotStatistics lotStatistics(const std::vector<LotRun>& runs, bool includeEngineering,
                            bool includeSimulated) {
  LotStatistics lot;
  std::vector<const LotRun*> attempts;
  for (const LotRun& run : runs) {
    if (run.engineering && !includeEngineering) {
      ++lot.leftOutEngineering;
    } else if (run.simulated && !includeSimulated) {
      ++lot.leftOutSimulated;
    } else if (isAttempt(run)) {
      attempts.push_back(&run);
    } else {
      countNoVerdict(run, lot);
    }
  }
  lot.attempts = static_cast<int>(attempts.size());
  countUnits(attempts, lot);
  countFirstFailures(attempts, lot);
  spreadOfMeasurements(attempts, lot);
  return lot;
}

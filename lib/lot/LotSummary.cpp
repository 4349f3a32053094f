#include "LotSummary.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool isAttempt(const TestRecord& record) {
  return record.outcome == Outcome::Pass || record.outcome == Outcome::Fail;
}

void countApart(LotSummary& summary, const TestRecord& record) {
  if (!record.outcome) {
    ++summary.incompleteRuns;
  } else if (*record.outcome == Outcome::Error) {
    ++summary.errorRuns;
  } else if (*record.outcome == Outcome::Aborted) {
    ++summary.abortedRuns;
  }
}

// The unit's attempts in the order they ran: the first and last verdicts.
void countYields(LotSummary& summary, std::vector<const TestRecord*> attempts) {
  QHash<QString, std::pair<const TestRecord*, const TestRecord*>> firstAndLast;
  std::stable_sort(attempts.begin(), attempts.end(),
                   [](const auto* a, const auto* b) { return a->startedMs < b->startedMs; });
  for (const TestRecord* record : attempts) {
    auto found = firstAndLast.find(record->serial);
    if (found == firstAndLast.end()) {
      firstAndLast.insert(record->serial, {record, record});
    } else {
      found->second = record;
    }
  }
  summary.units = firstAndLast.size();
  for (const auto& [first, last] : std::as_const(firstAndLast)) {
    summary.firstPassUnits += first->outcome == Outcome::Pass ? 1 : 0;
    summary.finalPassUnits += last->outcome == Outcome::Pass ? 1 : 0;
  }
}

void countFirstFailures(LotSummary& summary, const std::vector<const TestRecord*>& attempts) {
  for (const TestRecord* record : attempts) {
    if (record->outcome != Outcome::Fail) {
      continue;
    }
    const auto failed =
        std::find_if(record->measurements.begin(), record->measurements.end(),
                     [](const MeasurementRecord& m) { return m.outcome == Outcome::Fail; });
    if (failed == record->measurements.end()) {
      continue;
    }
    auto counted =
        std::find_if(summary.firstFailures.begin(), summary.firstFailures.end(),
                     [&](const FailureCount& c) { return c.measurement == failed->name; });
    if (counted == summary.firstFailures.end()) {
      summary.firstFailures.push_back({failed->name, 1});
    } else {
      ++counted->runs;
    }
  }
  std::stable_sort(summary.firstFailures.begin(), summary.firstFailures.end(),
                   [](const FailureCount& a, const FailureCount& b) { return a.runs > b.runs; });
}

// Welford's running mean and squared deviations, as the counter's
// statistics keep them.
struct Running {
  MeasurementSpread spread;
  double squaredDeviations = 0;
  int64_t limitsFromMs = std::numeric_limits<int64_t>::min();

  void add(double value) {
    ++spread.count;
    const double delta = value - spread.mean;
    spread.mean += delta / static_cast<double>(spread.count);
    squaredDeviations += delta * (value - spread.mean);
    spread.minimum = spread.count == 1 ? value : std::min(spread.minimum, value);
    spread.maximum = spread.count == 1 ? value : std::max(spread.maximum, value);
  }
};

std::optional<double> cpkOf(const MeasurementSpread& spread) {
  if (!spread.standardDeviation || *spread.standardDeviation <= 0) {
    return std::nullopt;
  }
  std::optional<double> nearest;
  for (const auto& distance :
       {spread.high ? std::optional(*spread.high - spread.mean) : std::nullopt,
        spread.low ? std::optional(spread.mean - *spread.low) : std::nullopt}) {
    if (distance && (!nearest || *distance < *nearest)) {
      nearest = distance;
    }
  }
  if (!nearest) {
    return std::nullopt;
  }
  return *nearest / (3 * *spread.standardDeviation);
}

void measureSpreads(LotSummary& summary, const std::vector<const TestRecord*>& attempts) {
  std::vector<Running> running;
  for (const TestRecord* record : attempts) {
    for (const MeasurementRecord& measurement : record->measurements) {
      auto found = std::find_if(running.begin(), running.end(), [&](const Running& r) {
        return r.spread.name == measurement.name;
      });
      if (found == running.end()) {
        running.push_back({});
        found = running.end() - 1;
        found->spread.name = measurement.name;
      }
      if (record->startedMs >= found->limitsFromMs) {
        found->limitsFromMs = record->startedMs;
        found->spread.unit = measurement.unit;
        found->spread.low = measurement.low;
        found->spread.high = measurement.high;
      }
      if (measurement.value) {
        found->add(*measurement.value);
      }
    }
  }
  for (Running& r : running) {
    if (r.spread.count >= 2) {
      r.spread.standardDeviation =
          std::sqrt(r.squaredDeviations / static_cast<double>(r.spread.count - 1));
    }
    r.spread.cpk = cpkOf(r.spread);
    summary.spreads.push_back(r.spread);
  }
}

}  // namespace

std::optional<double> LotSummary::firstPassYield() const {
  if (units == 0) {
    return std::nullopt;
  }
  return static_cast<double>(firstPassUnits) / static_cast<double>(units);
}

std::optional<double> LotSummary::finalYield() const {
  if (units == 0) {
    return std::nullopt;
  }
  return static_cast<double>(finalPassUnits) / static_cast<double>(units);
}

LotSummary summarizeLot(const std::vector<TestRecord>& records) {
  LotSummary summary;
  std::vector<const TestRecord*> attempts;
  for (const TestRecord& record : records) {
    if (isAttempt(record)) {
      attempts.push_back(&record);
    } else {
      countApart(summary, record);
    }
  }
  summary.attempts = static_cast<int64_t>(attempts.size());
  countYields(summary, attempts);
  countFirstFailures(summary, attempts);
  measureSpreads(summary, attempts);
  return summary;
}

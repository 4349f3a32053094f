// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LotSummary.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using UnitRuns = RunPointers;

// First means first in the record's own order of measurements. The pointer leads into `record` and
// holds only as long as that record's measurements stay in place.
const MeasurementRecord* firstFailing(const TestRecord& record) {
  const auto failed =
      std::find_if(record.measurements.begin(), record.measurements.end(),
                   [](const MeasurementRecord& m) { return m.outcome == Outcome::Fail; });
  return failed == record.measurements.end() ? nullptr : &*failed;
}

// Meant for runs for which verdictOf gives none. A run aborted after a failed measurement has the
// verdict FAIL and so does not get here, which keeps it out of abortedRuns.
void countApart(LotSummary& summary, const TestRecord& record) {
  if (!record.outcome) {
    ++summary.incompleteRuns;
  } else if (*record.outcome == Outcome::Error) {
    ++summary.errorRuns;
  } else if (*record.outcome == Outcome::Aborted) {
    ++summary.abortedRuns;
  }
}

// Needs the runs ordered by start. It searches from the back and passes over runs without a
// verdict: PASS followed by ERROR is still PASS.
std::optional<Outcome> lastVerdict(const UnitRuns& runs) {
  const auto last = std::find_if(runs.rbegin(), runs.rend(),
                                 [](const TestRecord* run) { return verdictOf(*run).has_value(); });
  return last == runs.rend() ? std::nullopt : verdictOf(**last);
}

// A unit of the period: its first and last verdicts, or none at all.
void countUnit(LotSummary& summary, const QString& serial, const UnitRuns& runs) {
  ++summary.units;
  std::optional<Outcome> first;
  for (const TestRecord* run : runs) {
    if (const auto verdict = verdictOf(*run)) {
      ++summary.attempts;
      // Only the first verdict sticks; later ones still count as attempts.
      first = first ? first : verdict;
    }
  }
  // The unit has already been added to `units`, so it lowers both yields although it is neither a
  // pass nor a failure.
  if (!first) {
    summary.noVerdictSerials.append(serial);
    return;
  }
  summary.firstPassUnits += *first == Outcome::Pass ? 1 : 0;
  summary.finalPassUnits += lastVerdict(runs) == Outcome::Pass ? 1 : 0;
}

// Counts runs, not units: a unit that fails twice on the same measurement adds two. A FAIL run in
// which no measurement is marked as failed adds nothing.
void countFirstFailures(LotSummary& summary, const UnitRuns& runs) {
  for (const TestRecord* record : runs) {
    const MeasurementRecord* failed =
        verdictOf(*record) == Outcome::Fail ? firstFailing(*record) : nullptr;
    if (failed == nullptr) {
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
}

// Welford's running mean and squared deviations, as the counter's
// statistics keep them.
struct Running {
  MeasurementSpread spread;
  double squaredDeviations = 0;
  // Starts at the lowest time there is, so that the first run with the measurement sets the limits
  // whatever its start.
  int64_t limitsFromMs = std::numeric_limits<int64_t>::min();

  void add(double value) {
    ++spread.count;
    // `delta` is taken from the old mean and multiplied below by the distance from the new one, so
    // the order of these lines matters. For 2 and then 4: delta is 2, the mean moves to 3, and the
    // squared deviations become 2 * 1 = 2.
    const double delta = value - spread.mean;
    spread.mean += delta / static_cast<double>(spread.count);
    squaredDeviations += delta * (value - spread.mean);
    // The first value replaces the initial zero, which would otherwise stand as the minimum of
    // values that are all positive.
    spread.minimum = spread.count == 1 ? value : std::min(spread.minimum, value);
    spread.maximum = spread.count == 1 ? value : std::max(spread.maximum, value);
  }
};

std::optional<double> cpkOf(const MeasurementSpread& spread) {
  if (!spread.standardDeviation || *spread.standardDeviation <= 0) {
    return std::nullopt;
  }
  // With mean 5, deviation 0.5 and limits 4 to 7, the distances are 2 and 1; the nearer gives 1 /
  // 1.5, a Cpk of about 0.67. The distances keep their sign, so a mean outside a limit gives a
  // negative Cpk.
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

// A Cpk speaks of a judged quantity against its limits: a yes/no flag or a
// control byte has no spread to speak of, and a value kept without a verdict
// no limits.
bool hasCapability(const MeasurementRecord& measurement) {
  // The outcome asked for is the measurement's own, not the run's.
  return !measurement.unit.isEmpty() && measurement.expected.empty() &&
         measurement.outcome.has_value() && (measurement.low || measurement.high);
}

// One run per unit, its first complete one, so that a unit retested until it
// passed weighs no more than one that passed at once.
const TestRecord* firstComplete(const UnitRuns& runs) {
  // Looks at the run's outcome itself, not at verdictOf: an aborted run that counts as a FAIL
  // attempt is still passed over here, and the unit's next PASS or FAIL run is taken.
  const auto found = std::find_if(runs.begin(), runs.end(), [](const TestRecord* run) {
    return run->outcome == Outcome::Pass || run->outcome == Outcome::Fail;
  });
  return found == runs.end() ? nullptr : *found;
}

void addSpreads(std::vector<Running>& running, const TestRecord& record) {
  for (const MeasurementRecord& measurement : record.measurements) {
    if (!hasCapability(measurement)) {
      continue;
    }
    // Measurements are matched by name alone, so the same name in different runs feeds one spread.
    auto found = std::find_if(running.begin(), running.end(),
                              [&](const Running& r) { return r.spread.name == measurement.name; });
    if (found == running.end()) {
      running.push_back({});
      // push_back may move the vector's elements, which makes the old iterator invalid; it has to
      // be taken anew.
      found = running.end() - 1;
      found->spread.name = measurement.name;
    }
    // The units come in serial order, not in order of time, so the start is compared to find the
    // latest limits. The unit of measure moves with them. With equal starts, the record handled
    // later wins.
    if (record.startedMs >= found->limitsFromMs) {
      found->limitsFromMs = record.startedMs;
      found->spread.unit = measurement.unit;
      found->spread.low = measurement.low;
      found->spread.high = measurement.high;
    }
    // A judged measurement can lack a value; it is counted apart, so that it shifts neither the
    // mean nor the deviation.
    if (measurement.value) {
      found->add(*measurement.value);
    } else {
      ++found->spread.withoutValue;
    }
  }
}

// Runs once all the values are in. The deviation must be set before cpkOf, which reads it from the
// spread and gives none without it.
void finishSpreads(LotSummary& summary, std::vector<Running>& running) {
  for (Running& r : running) {
    // A single value would divide by zero.
    if (r.spread.count >= 2) {
      r.spread.standardDeviation =
          std::sqrt(r.squaredDeviations / static_cast<double>(r.spread.count - 1));
    }
    if (r.spread.count >= kCpkMinimumUnits) {
      r.spread.cpk = cpkOf(r.spread);
    }
    summary.spreads.push_back(r.spread);
  }
}

// `ordered` by start: each station's runs in turn, start to next start.
void countCycles(LotSummary& summary, const UnitRuns& ordered) {
  // Keeps one last start per station, so runs that overlap at different stations do not disturb
  // each other's cycles.
  QHash<QString, int64_t> lastStart;
  int64_t totalMs = 0;
  for (const TestRecord* record : ordered) {
    const auto previous = lastStart.constFind(record->station);
    // Starts at 0 s, 90 s, 1200 s and 1260 s at one station give gaps of 90, 1110 and 60 s. The
    // middle one is over the 600 s limit, so two cycles remain with a mean of 75 s. A gap of
    // exactly 600 s still counts.
    if (previous != lastStart.constEnd() && record->startedMs - *previous <= kCycleBreakMs) {
      ++summary.cycles;
      totalMs += record->startedMs - *previous;
    }
    // Set after a pause as well, so that the next cycle is timed from the run that ended the
    // pause.
    lastStart.insert(record->station, record->startedMs);
  }
  if (summary.cycles > 0) {
    constexpr double kMsPerSecond = 1000;
    summary.meanCycleSeconds =
        static_cast<double>(totalMs) / kMsPerSecond / static_cast<double>(summary.cycles);
  }
}

// The pointers lead into `records`, which must stay alive and unchanged while they are in use.
UnitRuns pointersTo(const std::vector<TestRecord>& records) {
  UnitRuns pointers;
  pointers.reserve(records.size());
  for (const TestRecord& record : records) {
    pointers.push_back(&record);
  }
  return pointers;
}

// Takes its own copy of the pointers to sort. The sort is stable: runs that start in the same
// millisecond keep the order they came in.
UnitRuns byStart(UnitRuns ordered) {
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto* a, const auto* b) { return a->startedMs < b->startedMs; });
  return ordered;
}

// `ordered` by start.
LotSummary summarizeOrdered(const UnitRuns& ordered, const QSet<QString>& testedBefore) {
  LotSummary summary;
  // A QMap goes through its keys in order, which puts the retests and the serials without a
  // verdict in serial order. Each unit's runs keep their order by start.
  QMap<QString, UnitRuns> units;
  for (const TestRecord* record : ordered) {
    units[record->serial].push_back(record);
    // Done before retests are set aside, so that their runs without a verdict are counted too.
    if (!verdictOf(*record)) {
      countApart(summary, *record);
    }
  }
  countCycles(summary, ordered);
  std::vector<Running> running;
  for (auto unit = units.cbegin(); unit != units.cend(); ++unit) {
    if (testedBefore.contains(unit.key())) {
      summary.retests.push_back({unit.key(), lastVerdict(unit.value())});
      // A retest goes no further: it adds nothing to the units, attempts, first failures or
      // spreads.
      continue;
    }
    countUnit(summary, unit.key(), unit.value());
    countFirstFailures(summary, unit.value());
    if (const TestRecord* first = firstComplete(unit.value())) {
      addSpreads(running, *first);
    }
  }
  // Measurements that failed equally often stay in the order in which they were first met, going
  // through the units by serial.
  std::stable_sort(summary.firstFailures.begin(), summary.firstFailures.end(),
                   [](const FailureCount& a, const FailureCount& b) { return a.runs > b.runs; });
  finishSpreads(summary, running);
  return summary;
}

}  // namespace

// A run without an outcome equals none of the values compared here and so falls through to no
// verdict.
std::optional<Outcome> verdictOf(const TestRecord& run) {
  if (run.outcome == Outcome::Pass || run.outcome == Outcome::Fail) {
    return run.outcome;
  }
  // The unit had failed already when someone stopped the run.
  if (run.outcome == Outcome::Aborted && firstFailing(run) != nullptr) {
    return Outcome::Fail;
  }
  return std::nullopt;
}

QString verdictName(const std::optional<Outcome>& verdict) {
  return verdict ? outcomeName(*verdict) : QStringLiteral("NO VERDICT");
}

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

LotSummary summarizeLot(const std::vector<TestRecord>& records, const QSet<QString>& testedBefore) {
  return summarizeOrdered(byStart(pointersTo(records)), testedBefore);
}

std::vector<RevisionSummary> summarizeByRevision(const std::vector<TestRecord>& records,
                                                 const QSet<QString>& testedBefore) {
  return summarizeByRevision(pointersTo(records), testedBefore);
}

std::vector<RevisionSummary> summarizeByRevision(const RunPointers& records,
                                                 const QSet<QString>& testedBefore) {
  std::vector<PlanIdentity> plans;
  // Each revision's runs by start, pointing into `records`: a lot of
  // 100,000 runs is not copied.
  std::vector<UnitRuns> runs;
  QHash<QString, size_t> firstRevision;
  // Going through the runs by start is what puts the revisions in the order they first ran and
  // makes the last plan written the latest.
  for (const TestRecord* record : byStart(records)) {
    const auto same = [&](const PlanIdentity& plan) {
      return plan.name == record->plan.name && plan.version == record->plan.version &&
             plan.sha256 == record->plan.sha256;
    };
    const auto at =
        static_cast<size_t>(std::find_if(plans.begin(), plans.end(), same) - plans.begin());
    // find_if returns the end when no plan matches, so an index equal to the size means a new
    // revision. `plans` and `runs` grow together and share their indexes.
    if (at == plans.size()) {
      plans.push_back(record->plan);
      runs.emplace_back();
    }
    // The three compared fields are the same already; this brings the other fields up to the
    // latest run.
    plans[at] = record->plan;
    runs[at].push_back(record);
    // Writes back the revision already noted for the serial, or this one when there is none, so a
    // unit stays with the revision of its first run.
    firstRevision.insert(record->serial, firstRevision.value(record->serial, at));
  }
  std::vector<RevisionSummary> revisions;
  for (size_t at = 0; at < plans.size(); ++at) {
    // A unit run under revision 0 and later under revision 1 is added here for revision 1 only: it
    // counts as a unit in the first and as a retest in the second.
    QSet<QString> before = testedBefore;
    for (const TestRecord* run : runs[at]) {
      if (firstRevision.value(run->serial) != at) {
        before.insert(run->serial);
      }
    }
    // runs[at] was filled in order of start, as summarizeOrdered needs. Cycles are counted within
    // these runs alone, so the step from one revision's run to another's is no cycle.
    revisions.push_back({plans[at], summarizeOrdered(runs[at], before)});
  }
  return revisions;
}

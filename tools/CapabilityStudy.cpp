// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A test plan's capability on the simulated module, on virtual time so that
// a thousand units take seconds: a population of good units (each serial its
// own gain and offset, the converter jittering at the stated noise) gives
// each measurement with limits its mean, spread and Cpk, and the false
// fails; then each fault alone and some pairs, each on many units, give the
// escapes and by how much the measurement that caught each fault was past
// its limit (at worst, in Hz and in the good units' standard deviations).
// The times are the run's on the virtual clock: each reading's gate and its
// wait for the closing converter edge, and the settle waits, the plan's
// floor (scripts/runner-time gives the real times against it).
// Usage: capability-study PLAN [good units] [noise ppm]
#include <QString>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "PlanFile.h"
#include "TestRunner.h"
#include "VirtualBench.h"

namespace {

constexpr int kUnitsAFault = 50;

struct Fault {
  std::string name;
  FixtureSetup setup;
};

struct Spread {
  std::vector<double> values;

  double mean() const {
    double sum = 0;
    for (const double v : values) {
      sum += v;
    }
    return sum / static_cast<double>(values.size());
  }
  double deviation() const {
    const double m = mean();
    double sum = 0;
    for (const double v : values) {
      sum += (v - m) * (v - m);
    }
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
  }
};

TestRecord runUnit(const TestPlan& plan, const FixtureSetup& setup) {
  virtualbench::reset().module().setFixture(setup);
  const std::atomic<bool> stop{false};
  Dulo517Module module(Dulo517Registers::kDefaultBaseAddress, virtualbench::clock(),
                       virtualbench::pacing());
  TestRunner runner(module, virtualbench::runnerClock(), stop);
  TestRecord record;
  runner.run(plan, record);
  return record;
}

const MeasurementRecord* firstFailure(const TestRecord& record) {
  for (const MeasurementRecord& m : record.measurements) {
    if (m.outcome == Outcome::Fail) {
      return &m;
    }
  }
  return nullptr;
}

// How far past its nearer broken limit a failing value lies; none for a
// control byte or a reading that gave no frequency.
std::optional<double> pastLimit(const MeasurementRecord& m) {
  if (!m.value || !m.expected.empty()) {
    return std::nullopt;
  }
  double past = 0;
  if (m.low && *m.value < *m.low) {
    past = *m.low - *m.value;
  }
  if (m.high && *m.value > *m.high) {
    past = *m.value - *m.high;
  }
  return past;
}

FixtureSetup unit(int number, double noisePpm) {
  FixtureSetup setup;
  setup.unitSerial = "D517-" + std::to_string(100000 + number);
  setup.noisePpm = noisePpm;
  return setup;
}

std::vector<Fault> faults() {
  std::vector<Fault> list;
  const auto add = [&list](const std::string& name, void (*set)(FixtureSetup&, int), int n) {
    FixtureSetup setup;
    set(setup, n);
    list.push_back({name, setup});
  };
  for (int bit = 0; bit <= 11; ++bit) {
    add(
        "dac-bit=" + std::to_string(bit), [](FixtureSetup& s, int n) { s.stuckDacBit = n; }, bit);
  }
  for (int n = 0; n < DummyCell::kSwitches; ++n) {
    add(
        "mode-bit=" + std::to_string(n),
        [](FixtureSetup& s, int k) { s.stuckSwitches[static_cast<size_t>(k)] = false; }, n);
    add(
        "mode-bit=" + std::to_string(n) + ":1",
        [](FixtureSetup& s, int k) { s.stuckSwitches[static_cast<size_t>(k)] = true; }, n);
  }
  add(
      "no-converter", [](FixtureSetup& s, int) { s.noConverter = true; }, 0);
  for (const int byte : {0, 41, 42, 43, 255}) {
    add(
        "control=" + std::to_string(byte),
        [](FixtureSetup& s, int b) { s.controlByte = static_cast<uint8_t>(b); }, byte);
  }
  // Outside 0.97 to 1.03 by more than the units' own spread (1.2 % at most).
  add(
      "gain=0.9", [](FixtureSetup& s, int) { s.gainFactor = 0.9; }, 0);
  add(
      "gain=1.1", [](FixtureSetup& s, int) { s.gainFactor = 1.1; }, 0);
  const auto pair = [&list](const char* name, void (*set)(FixtureSetup&)) {
    FixtureSetup setup;
    set(setup);
    list.push_back({name, setup});
  };
  pair("dac-bit=0 mode-bit=3", [](FixtureSetup& s) {
    s.stuckDacBit = 0;
    s.stuckSwitches[3] = false;
  });
  pair("mode-bit=0 mode-bit=2:1", [](FixtureSetup& s) {
    s.stuckSwitches[0] = false;
    s.stuckSwitches[2] = true;
  });
  pair("mode-bit=1 mode-bit=2", [](FixtureSetup& s) {
    s.stuckSwitches[1] = false;
    s.stuckSwitches[2] = false;
  });
  pair("mode-bit=1:1 mode-bit=3", [](FixtureSetup& s) {
    s.stuckSwitches[1] = true;
    s.stuckSwitches[3] = false;
  });
  pair("gain=1.1 dac-bit=5", [](FixtureSetup& s) {
    s.gainFactor = 1.1;
    s.stuckDacBit = 5;
  });
  pair("no-converter control=42", [](FixtureSetup& s) {
    s.noConverter = true;
    s.controlByte = 42;
  });
  return list;
}

int64_t runMs(const TestRecord& record) { return record.endedMs - record.startedMs; }

struct GoodRuns {
  std::map<QString, Spread> spreads;
  std::vector<QString> order;
  std::map<QString, int> failures;
  int falseFails = 0;
  Spread time;
};

GoodRuns runGoodUnits(const TestPlan& plan, int units, double noisePpm) {
  GoodRuns good;
  for (int n = 0; n < units; ++n) {
    const TestRecord record = runUnit(plan, unit(n, noisePpm));
    good.time.values.push_back(static_cast<double>(runMs(record)));
    if (record.outcome != Outcome::Pass) {
      ++good.falseFails;
    }
    for (const MeasurementRecord& m : record.measurements) {
      if (m.outcome == Outcome::Fail) {
        ++good.failures[m.name];
      }
      if (!m.value || !m.expected.empty() || (!m.low && !m.high) || m.unit.isEmpty()) {
        continue;
      }
      if (good.spreads.find(m.name) == good.spreads.end()) {
        good.order.push_back(m.name);
      }
      good.spreads[m.name].values.push_back(*m.value);
    }
  }
  return good;
}

double cpk(const Spread& spread, std::optional<double> low, std::optional<double> high) {
  const double mean = spread.mean();
  const double sigma = spread.deviation();
  double worst = INFINITY;
  if (low) {
    worst = std::min(worst, (mean - *low) / (3 * sigma));
  }
  if (high) {
    worst = std::min(worst, (*high - mean) / (3 * sigma));
  }
  return worst;
}

void printGood(const TestPlan& plan, const GoodRuns& good, int units) {
  int width = 22;
  for (const QString& name : good.order) {
    width = std::max(width, static_cast<int>(name.size()));
  }
  std::printf("%-*s %6s %11s %9s %11s %11s %9s %9s %7s\n", width, "measurement", "unit", "mean",
              "sd", "min", "max", "low", "high", "Cpk");
  const std::vector<PlanMeasurement> planned = planMeasurements(plan);
  double worst = INFINITY;
  for (const QString& name : good.order) {
    const auto found = std::find_if(planned.begin(), planned.end(),
                                    [&name](const PlanMeasurement& p) { return p.name == name; });
    const Spread& spread = good.spreads.at(name);
    const double value = cpk(spread, found->limits.low, found->limits.high);
    worst = std::min(worst, value);
    const auto [least, most] = std::minmax_element(spread.values.begin(), spread.values.end());
    std::printf("%-*s %6s %11.4f %9.4f %11.4f %11.4f %9s %9s %7.2f\n", width, qPrintable(name),
                qPrintable(found->unit), spread.mean(), spread.deviation(), *least, *most,
                found->limits.low ? qPrintable(QString::number(*found->limits.low)) : "-",
                found->limits.high ? qPrintable(QString::number(*found->limits.high)) : "-", value);
  }
  std::printf("lowest Cpk %.2f\n", worst);
  std::printf("false fails: %d of %d good units", good.falseFails, units);
  for (const auto& [name, count] : good.failures) {
    std::printf(", %d at %s", count, qPrintable(name));
  }
  std::printf("\n");
}

// How decisively a run failed: the failing measurement furthest past its
// limit, in the good units' standard deviations of it; without one, a
// failure with no value to weigh (no signal, a control byte, a yes/no, the
// bench's ERROR), which is decisive.
struct Catch {
  QString name;
  double sigmas = INFINITY;
  QString past;
};

Catch decisiveFailure(const TestRecord& record, const GoodRuns& good) {
  std::optional<Catch> weighed;
  std::optional<Catch> outright;
  for (const MeasurementRecord& m : record.measurements) {
    if (m.outcome != Outcome::Fail) {
      continue;
    }
    const std::optional<double> past = pastLimit(m);
    const auto spread = good.spreads.find(m.name);
    if (!past || spread == good.spreads.end()) {
      outright = outright.value_or(Catch{m.name, INFINITY, QStringLiteral("-")});
      continue;
    }
    const double sigmas = *past / spread->second.deviation();
    if (!weighed || sigmas > weighed->sigmas) {
      weighed = Catch{m.name, sigmas, QString::number(*past, 'g', 3) + QLatin1Char(' ') + m.unit};
    }
  }
  return weighed.value_or(
      outright.value_or(Catch{QStringLiteral("(ERROR)"), INFINITY, QStringLiteral("-")}));
}

// Each fault on kUnitsAFault units: escaped (passed) or caught, at which
// measurement first, and how decisively at worst.
int printFaults(const TestPlan& plan, const GoodRuns& good, double noisePpm) {
  std::printf("\n%-24s %5s %7s %-22s %-22s %12s %7s %6s\n", "fault", "units", "escapes",
              "first failure", "decisive failure", "least past", "in sd", "ms");
  int escapes = 0;
  int number = 5000;
  for (const Fault& fault : faults()) {
    int escaped = 0;
    std::map<QString, int> first;
    std::optional<Catch> worst;
    Spread time;
    for (int n = 0; n < kUnitsAFault; ++n) {
      FixtureSetup setup = fault.setup;
      setup.unitSerial = unit(number++, noisePpm).unitSerial;
      setup.noisePpm = noisePpm;
      const TestRecord record = runUnit(plan, setup);
      time.values.push_back(static_cast<double>(runMs(record)));
      if (record.outcome == Outcome::Pass) {
        ++escaped;
        continue;
      }
      const MeasurementRecord* failed = firstFailure(record);
      ++first[failed != nullptr ? failed->name : QStringLiteral("(ERROR)")];
      const Catch caught = decisiveFailure(record, good);
      if (!worst || caught.sigmas < worst->sigmas) {
        worst = caught;
      }
    }
    escapes += escaped;
    QString where;
    for (const auto& [name, count] : first) {
      where += (where.isEmpty() ? QString() : QStringLiteral(", ")) +
               (first.size() == 1 ? name : QStringLiteral("%1 %2").arg(name).arg(count));
    }
    const Catch shown = worst.value_or(Catch{QStringLiteral("-"), INFINITY, QStringLiteral("-")});
    std::printf("%-24s %5d %7d %-22s %-22s %12s %7s %6.0f\n", fault.name.c_str(), kUnitsAFault,
                escaped, qPrintable(where), qPrintable(shown.name), qPrintable(shown.past),
                std::isinf(shown.sigmas) ? "-" : qPrintable(QString::number(shown.sigmas, 'f', 0)),
                time.mean());
  }
  std::printf("escapes: %d\n", escapes);
  return escapes;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int units = argc > 2 ? std::atoi(argv[2]) : 1000;
  const double noisePpm = argc > 3 ? std::atof(argv[3]) : 500;
  if (argc < 2 || units < 2 || noisePpm < 0) {
    std::fprintf(stderr, "usage: capability-study PLAN [good units, 2 or more] [noise ppm]\n");
    return 2;
  }
  const PlanRead read = readPlanFile(QString::fromLocal8Bit(argv[1]));
  if (!read.file) {
    std::fprintf(stderr, "capability-study: %s\n", qPrintable(read.error));
    return 2;
  }
  const TestPlan& plan = read.file->plan;
  std::printf("%s, version %s: %d good units (serials D517-100000 on), noise %g ppm\n\n",
              qPrintable(plan.name), qPrintable(plan.version), units, noisePpm);
  const GoodRuns good = runGoodUnits(plan, units, noisePpm);
  printGood(plan, good, units);
  const auto [fastest, slowest] =
      std::minmax_element(good.time.values.begin(), good.time.values.end());
  std::printf("good unit: %.0f ms on average (%.0f to %.0f), the plan's floor on virtual time\n",
              good.time.mean(), *fastest, *slowest);
  const int escapes = printFaults(plan, good, noisePpm);
  return good.falseFails == 0 && escapes == 0 ? 0 : 1;
}

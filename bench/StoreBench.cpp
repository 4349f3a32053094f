// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The results store with many runs: fills a new store (sqlite:PATH, or an
// empty PostgreSQL database) with RUNS synthetic runs shaped as the plan
// file given (its steps, its measurements with their limits, its sweeps'
// points, each reading its steps take), each saved whole as a run's end saves it, then times what a
// bench and a quality engineer do with it:
//
//   bench-results-store PLAN.toml ADDRESS RUNS
//
// Prints the time per run saved whole (mean, median, 99th percentile), per
// run saved step by step as the runner does (begin, each step, finish), the
// look-up of a serial's runs and of one whole run, a day's listing, and the
// store's size per run (the file's once closed, or the database's). An
// SQLite file must not exist yet.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "PlanFile.h"
#include "ResultsStore.h"

namespace {

constexpr int kSerials = 90'000;
constexpr int kSteppedRuns = 500;
constexpr int kLookUps = 2'000;
constexpr int64_t kFirstStart = int64_t{1'780'000'000'000};
// A bench's pace: a unit a minute, round the clock.
constexpr int64_t kRunSpacingMs = 60'000;

QString serialOf(int index) {
  return QStringLiteral("D517-%1").arg(index % kSerials, 6, 10, QChar('0'));
}

// A step's readings of about `hertz`, as the runner keeps them.
std::vector<ReadingRecord> readingsOf(const PlanStep& step, double hertz,
                                      QRandomGenerator& random) {
  std::vector<ReadingRecord> readings;
  const double referenceCounts = static_cast<double>(step.gateMilliseconds) * 100;
  for (int at = 0; at < step.readings; ++at) {
    const auto periods = static_cast<uint16_t>(hertz * referenceCounts / 100'000);
    const auto counts = static_cast<uint16_t>(referenceCounts + random.bounded(100));
    readings.push_back({counts, periods, step.gateMilliseconds, periods * 100'000.0 / counts, {}});
  }
  return readings;
}

double valueIn(const Bounds& limits, QRandomGenerator& random) {
  const double low = limits.low.value_or(limits.high.value_or(1) - 1);
  const double high = limits.high.value_or(low + 1);
  return low + (high - low) * (0.25 + 0.5 * random.generateDouble());
}

TestRecord syntheticRecord(const PlanFile& file, int index, QRandomGenerator& random) {
  TestRecord r;
  r.runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  r.serial = serialOf(index);
  r.plan = {file.plan.name, file.plan.version, file.plan.partNumber, file.sha256, true, {}};
  r.planText = file.text;
  r.station = QStringLiteral("bench-%1").arg(index % 4 + 1);
  r.operatorName = QStringLiteral("Operator %1").arg(index % 12);
  r.login = QStringLiteral("op%1").arg(index % 12);
  r.programVersion = QStringLiteral("1.0");
  r.startedMs = kFirstStart + index * kRunSpacingMs;
  int64_t at = r.startedMs;
  for (size_t step = 0; step < file.plan.steps.size(); ++step) {
    const PlanStep& planStep = file.plan.steps[step];
    r.steps.push_back({static_cast<int>(step), stepKindName(planStep.kind), planStep.name,
                       Outcome::Pass, at, 120});
    at += 120;
    if (planStep.kind == StepKind::Sweep) {
      SweepRecord sweep{planStep.name, static_cast<int>(step), {}, 1.0, 2000.0};
      for (const uint16_t code : planStep.codes) {
        const double millivolts = code - 2048.0;
        const double hertz = 2000.0 + millivolts + random.generateDouble();
        sweep.points.push_back({code, millivolts, hertz, readingsOf(planStep, hertz, random)});
      }
      r.sweeps.push_back(sweep);
    }
  }
  for (const PlanMeasurement& planned : planMeasurements(file.plan)) {
    MeasurementRecord m;
    m.name = planned.name;
    m.stepIndex = planned.stepIndex;
    m.dacCode = 2048;
    m.modeByte = 10;
    m.unit = planned.unit;
    m.low = planned.limits.low;
    m.high = planned.limits.high;
    m.expected = planned.expected;
    m.value = planned.expected.empty() ? valueIn(planned.limits, random) : planned.expected.front();
    m.readings = 5;
    m.standardDeviation = 0.3 * random.generateDouble();
    if (planned.quantity == Quantity::MeanHertz) {
      m.rawReadings =
          readingsOf(file.plan.steps[static_cast<size_t>(planned.stepIndex)], *m.value, random);
    }
    r.measurements.push_back(m);
  }
  r.endedMs = at;
  r.outcome = Outcome::Pass;
  return r;
}

struct Timings {
  std::vector<double> microseconds;

  void add(const QElapsedTimer& timer) {
    microseconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000);
  }
  void print(const char* what) {
    std::sort(microseconds.begin(), microseconds.end());
    double sum = 0;
    for (const double value : microseconds) {
      sum += value;
    }
    const auto at = [&](double share) {
      return microseconds[static_cast<size_t>(share *
                                              static_cast<double>(microseconds.size() - 1))];
    };
    std::printf("%-34s %8zu times: mean %9.1f us, median %9.1f us, 99th percentile %9.1f us\n",
                what, microseconds.size(), sum / static_cast<double>(microseconds.size()), at(0.5),
                at(0.99));
  }
};

// The file's size, or the database's as PostgreSQL counts it.
double storeBytes(const DatabaseAddress& address) {
  if (address.kind == DatabaseKind::Sqlite) {
    return static_cast<double>(QFileInfo(address.sqlitePath).size());
  }
  double bytes = 0;
  {
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "size");
    database.setHostName(address.host);
    database.setPort(address.port == 0 ? -1 : address.port);
    database.setDatabaseName(address.databaseName);
    database.setUserName(address.user);
    QSqlQuery query(database);
    if (database.open() &&
        query.exec(QStringLiteral("SELECT pg_database_size(current_database())")) && query.next()) {
      bytes = query.value(0).toDouble();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("size"));
  return bytes;
}

int fail(const QString& error) {
  std::fprintf(stderr, "bench-results-store: %s\n", qPrintable(error));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.size() != 4 || arguments.at(3).toInt() <= 0) {
    return fail(QStringLiteral("usage: bench-results-store PLAN.toml ADDRESS RUNS"));
  }
  const PlanRead read = readPlanFile(arguments.at(1));
  if (!read.file) {
    return fail(read.error);
  }
  const int runs = arguments.at(3).toInt();
  QString error;
  const auto parsed = DatabaseAddress::parse(arguments.at(2), &error);
  if (!parsed) {
    return fail(error);
  }
  const DatabaseAddress& address = *parsed;
  if (address.kind == DatabaseKind::Sqlite && QFileInfo::exists(address.sqlitePath)) {
    return fail(address.sqlitePath + QStringLiteral(" exists already"));
  }
  auto store = ResultsStore::open(address, &error);
  if (!store) {
    return fail(error);
  }
  QRandomGenerator random(517);
  const TestRecord shape = syntheticRecord(*read.file, 0, random);
  std::printf("%d runs of %s: %zu steps, %zu measurements, %zu sweeps\n", runs,
              qPrintable(read.file->plan.name), shape.steps.size(), shape.measurements.size(),
              shape.sweeps.size());

  Timings whole;
  QElapsedTimer total;
  total.start();
  for (int index = 0; index < runs; ++index) {
    const TestRecord record = syntheticRecord(*read.file, index, random);
    QElapsedTimer timer;
    timer.start();
    if (!store->saveRun(record)) {
      return fail(store->lastError());
    }
    whole.add(timer);
  }
  std::printf("filled in %.1f s\n", static_cast<double>(total.elapsed()) / 1000);
  whole.print("saveRun (one transaction)");

  Timings stepped;
  for (int index = runs; index < runs + kSteppedRuns; ++index) {
    const TestRecord record = syntheticRecord(*read.file, index, random);
    QElapsedTimer timer;
    timer.start();
    bool saved = store->beginRun(record);
    for (const StepRecord& step : record.steps) {
      saved = saved && store->saveStep(record, step.index);
    }
    if (!(saved && store->finishRun(record))) {
      return fail(store->lastError());
    }
    stepped.add(timer);
  }
  stepped.print("beginRun + saveStep each + finish");

  Timings bySerial;
  Timings wholeRun;
  Timings dayListing;
  for (int index = 0; index < kLookUps; ++index) {
    RunFilter filter;
    filter.serial = serialOf(static_cast<int>(random.bounded(runs)));
    QElapsedTimer timer;
    timer.start();
    const auto found = store->listRuns(filter);
    bySerial.add(timer);
    if (!found || found->empty()) {
      return fail(QStringLiteral("no run of ") + filter.serial);
    }
    timer.start();
    if (!store->loadRun(found->front().runId)) {
      return fail(store->lastError());
    }
    wholeRun.add(timer);
    RunFilter day;
    day.sinceMs = kFirstStart + random.bounded(runs) * kRunSpacingMs;
    day.untilMs = *day.sinceMs + 86'400'000;
    timer.start();
    if (!store->listRuns(day)) {
      return fail(store->lastError());
    }
    dayListing.add(timer);
  }
  bySerial.print("runs of a serial (listRuns)");
  wholeRun.print("one whole run (loadRun)");
  dayListing.print("a day's runs (listRuns, ~1440)");
  // Closed, so that the last connection folds the WAL into the file.
  store.reset();
  const double bytes = storeBytes(address);
  std::printf("store %.1f MB: %.0f bytes per run\n", bytes / 1e6, bytes / (runs + kSteppedRuns));
  return 0;
}

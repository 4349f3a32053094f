// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What every run in a store must be after any number of writers, killed or
// not: whole, or incomplete with whole steps; never an outcome without its
// measurements.
#pragma once

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <set>

#include "RecordJson.h"
#include "ResultsStore.h"
#include "SampleRecord.h"

namespace storecheck {

// "ok" when SQLite finds the file sound.
inline QString integrity(const QString& path) {
  QString result;
  {
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "integrity");
    database.setDatabaseName(path);
    if (database.open()) {
      QSqlQuery query(database);
      QStringList lines;
      if (query.exec(QStringLiteral("PRAGMA integrity_check"))) {
        while (query.next()) {
          lines << query.value(0).toString();
        }
      }
      result = lines.join(QLatin1Char('\n'));
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("integrity"));
  return result;
}

// The sample record the writer made for this run.
inline TestRecord writtenRecord(const TestRecord& loaded) {
  const int index = loaded.serial.section(QLatin1Char('-'), -1).toInt();
  return sample::record(loaded.serial, loaded.runId, loaded.startedMs, index % 3 == 0 ? 500 : 0);
}

inline std::string json(const TestRecord& record) {
  return QJsonDocument(recordToJson(record)).toJson().toStdString();
}

struct Counts {
  int complete = 0;
  int incomplete = 0;
};

// Checks each run in the store against what was written; the ids found go
// into `ids`.
inline Counts checkRuns(ResultsStore& store, std::set<QString>& ids) {
  Counts counts;
  const auto runs = store.listRuns({});
  EXPECT_TRUE(runs) << store.lastError().toStdString();
  for (const RunSummary& run : runs.value_or(std::vector<RunSummary>{})) {
    EXPECT_TRUE(ids.insert(run.runId).second) << "twice: " << run.runId.toStdString();
    const auto loaded = store.loadRun(run.runId);
    if (!loaded) {
      ADD_FAILURE() << store.lastError().toStdString();
      continue;
    }
    const TestRecord written = writtenRecord(*loaded);
    if (loaded->outcome) {
      ++counts.complete;
      EXPECT_EQ(json(*loaded), json(written));
      continue;
    }
    ++counts.incomplete;
    // Each step saved came with all its measurements.
    TestRecord partial = written;
    partial.outcome.reset();
    partial.steps.clear();
    partial.measurements.clear();
    partial.sweeps.clear();
    for (const StepRecord& step : loaded->steps) {
      partial.steps.push_back(written.steps.at(static_cast<size_t>(step.index)));
      for (const MeasurementRecord& m : written.measurements) {
        if (m.stepIndex == step.index) {
          partial.measurements.push_back(m);
        }
      }
      for (const SweepRecord& sweep : written.sweeps) {
        if (sweep.stepIndex == step.index) {
          partial.sweeps.push_back(sweep);
        }
      }
    }
    EXPECT_EQ(json(*loaded), json(partial));
  }
  return counts;
}

}  // namespace storecheck

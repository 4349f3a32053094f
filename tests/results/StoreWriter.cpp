// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Writes sample runs into a results store (sqlite:PATH or postgresql://...),
// as a bench would, for the tests that run several at once or kill one:
//
//   store-writer ADDRESS COUNT SERIAL_PREFIX whole|steps|spool [PAUSE_MS]
//
// "whole" saves each run in one go; "steps" begins it, saves each step with
// PAUSE_MS between them, and finishes it; "spool" writes each to the spool
// ($XDG_STATE_HOME/dulo517/spool), meant for the store, as a test does while
// its store is away, without opening the store. Prints "begun ID" and "done
// ID" as each run is begun and committed (spooled). Exit status 0, or 1 with
// the store's error on standard error.
#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <cstdio>

#include "ResultsStore.h"
#include "SampleRecord.h"
#include "Spool.h"

namespace {

void say(const char* what, const QString& runId) {
  std::printf("%s %s\n", what, qPrintable(runId));
  std::fflush(stdout);
}

int failWith(const QString& error) {
  std::fprintf(stderr, "store-writer: %s\n", qPrintable(error));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.size() < 5) {
    return failWith(
        QStringLiteral("usage: store-writer FILE COUNT SERIAL_PREFIX whole|steps|spool "
                       "[PAUSE_MS]"));
  }
  const int count = arguments.at(2).toInt();
  const bool stepByStep = arguments.at(4) == QStringLiteral("steps");
  const unsigned long pauseMs = arguments.size() > 5 ? arguments.at(5).toULong() : 0;
  QString error;
  const auto address = DatabaseAddress::parse(arguments.at(1), &error);
  if (!address) {
    return failWith(error);
  }
  const auto sampleRun = [&](int index) {
    return sample::record(QStringLiteral("%1-%2").arg(arguments.at(3)).arg(index),
                          sample::newRunId(), QDateTime::currentMSecsSinceEpoch(),
                          index % 3 == 0 ? 500 : 0);
  };
  if (arguments.at(4) == QStringLiteral("spool")) {
    for (int index = 0; index < count; ++index) {
      const TestRecord spooled = sampleRun(index);
      if (!spoolRecord(spoolFolder(), spooled, *address, &error)) {
        return failWith(error);
      }
      say("done", spooled.runId);
    }
    return 0;
  }
  const auto store = ResultsStore::open(*address, &error);
  if (!store) {
    return failWith(error);
  }
  for (int index = 0; index < count; ++index) {
    const TestRecord record = sampleRun(index);
    if (!stepByStep) {
      if (!store->saveRun(record)) {
        return failWith(store->lastError());
      }
      say("done", record.runId);
      continue;
    }
    if (!store->beginRun(record)) {
      return failWith(store->lastError());
    }
    say("begun", record.runId);
    for (const StepRecord& step : record.steps) {
      QThread::msleep(pauseMs);
      if (!store->saveStep(record, step.index)) {
        return failWith(store->lastError());
      }
    }
    if (!store->finishRun(record)) {
      return failWith(store->lastError());
    }
    say("done", record.runId);
  }
  return 0;
}

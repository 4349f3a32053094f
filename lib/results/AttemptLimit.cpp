// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AttemptLimit.h"

// Turns a serial's stored failures into a go-ahead or a refusal. Runs without a limit and
// engineering runs return before the store is asked, so a failing store cannot hold them up.
std::optional<QString> attemptsRefusal(ResultsStore& store, const TestRecord& record,
                                       std::optional<int> maxAttempts) {
  if (!maxAttempts || isEngineeringRun(record)) {
    return QString();
  }
  const std::optional<int> failed = store.failedRuns(record.serial, record.plan.name);
  if (!failed) {
    return std::nullopt;
  }
  // With a limit of 3, a serial with 2 failures goes on and one with 3 is refused.
  if (*failed < *maxAttempts) {
    return QString();
  }
  return QStringLiteral(
             "serial %1 has failed %2 time%3 under plan '%4', which allows %5 "
             "attempt%6: it is not tested again")
      .arg(record.serial, QString::number(*failed), *failed == 1 ? QString() : QStringLiteral("s"),
           record.plan.name, QString::number(*maxAttempts),
           *maxAttempts == 1 ? QString() : QStringLiteral("s"));
}

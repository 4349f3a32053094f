// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunStart.h"

#include <pwd.h>
#include <unistd.h>

#include <QDateTime>
#include <QSysInfo>
#include <QUuid>

QString loginName() {
  // Looked up by effective user id. The entry lies in storage that a later lookup may overwrite,
  // so its name is copied into a QString at once.
  if (const passwd* entry = getpwuid(geteuid())) {
    return QString::fromLocal8Bit(entry->pw_name);
  }
  // A container's user, say, with no entry: its number, never an empty
  // name or one the environment claims.
  return QStringLiteral("uid %1").arg(geteuid());
}

TestRecord newTestRecord(const PlanFile& file, const QString& serial, const RunBench& bench) {
  TestRecord record;
  record.runId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  record.serial = serial;
  record.plan = {file.plan.name,
                 file.plan.version,
                 file.plan.partNumber,
                 file.sha256,
                 false,
                 decisionRuleName(file.plan.decisionRule)};
  record.planText = file.text;
  record.login = loginName();
  // Reads record.login, which must be set by now. Both are kept, so a typed operator name does not
  // hide the account the program ran under.
  record.operatorName = bench.operatorName.isEmpty() ? record.login : bench.operatorName;
  record.station = bench.station.isEmpty() ? QSysInfo::machineHostName() : bench.station;
  record.programVersion = bench.programVersion;
  record.simulated = bench.simulated;
  record.simulatedUnit = bench.simulatedUnit;
  record.referenceAccuracyPpm = bench.referenceAccuracyPpm;
  record.workOrder = bench.workOrder;
  return record;
}

void endWithClosedPort(TestRecord& record, const QString& driverStatus) {
  record.outcome = Outcome::Error;
  record.reason = QStringLiteral("the port cannot be opened: %1").arg(driverStatus);
  // Just the end is stamped: startedMs stays as the caller left it, and no step or measurement is
  // added.
  record.endedMs = QDateTime::currentMSecsSinceEpoch();
}

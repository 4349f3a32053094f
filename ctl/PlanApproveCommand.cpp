// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// `plan approve PLAN --by NAME`: the plan file read and checked as a run
// would read it, then its name, version and hash recorded as approved. A
// plan for the line must say what its serials look like, so that a
// mis-scan runs nothing. `plan approvals` lists them; `plan revoke` revokes
// one.
#include <QFile>

#include "ApprovalListing.h"
#include "CommandLine.h"
#include "CtlCommands.h"
#include "MessageText.h"
#include "PlanFile.h"
#include "RecordTime.h"
#include "RunStart.h"
#include "StoreCommands.h"

int runPlanApprove(ResultsStore& store, const StoreRequest& request) {
  const PlanRead read = readPlanFile(request.planPath);
  if (!read.file) {
    return reportError(read.error);
  }
  const PlanFile& file = *read.file;
  if (file.plan.serialPattern.isEmpty()) {
    return reportError(QStringLiteral("%1: a plan needs a 'serial_pattern' before it can be "
                                      "approved, so that a mis-scanned serial runs nothing")
                           .arg(request.planPath));
  }
  PlanIdentity plan{file.plan.name, file.plan.version, file.plan.partNumber, file.sha256, true, {}};
  const QString what =
      QStringLiteral("plan '%1' version %2 (SHA-256 %3)").arg(plan.name, plan.version, plan.sha256);
  if (const auto approval = store.approvalOf(plan)) {
    // A revoked text stays revoked: a mended plan is another version.
    if (approval->revoked) {
      return reportError(QStringLiteral("%1 was revoked by %2 on %3: raise the version")
                             .arg(what, escapedForMessage(approval->revoked->by),
                                  localTimeReadable(approval->revoked->revokedMs)));
    }
    // Who approved it comes from the store, as an older program kept it.
    printText(stdout, QStringLiteral("%1 was approved already by %2 on %3\n")
                          .arg(what, escapedForMessage(approval->by),
                               localTimeReadable(approval->approvedMs)));
    return 0;
  }
  if (!store.approve(plan, file.text, request.approvedBy, loginName())) {
    return reportError(store.lastError());
  }
  printText(stdout, QStringLiteral("%1 approved by %2 in %3\n")
                        .arg(what, request.approvedBy, store.address().display()));
  return 0;
}

int runPlanApprovals(ResultsStore& store, const StoreRequest& request) {
  const auto approvals = store.listApprovals();
  if (!approvals) {
    return reportError(store.lastError());
  }
  QFile output;
  output.open(stdout, QIODevice::WriteOnly);
  writeApprovalList(output, *approvals, request.format);
  return 0;
}

int runPlanRevoke(ResultsStore& store, const StoreRequest& request) {
  if (!store.revoke(request.planName, request.planVersion, request.approvedBy, loginName(),
                    request.reason)) {
    return reportError(store.lastError());
  }
  printText(stdout,
            QStringLiteral("plan '%1' version %2 revoked by %3 in %4: its runs from now "
                           "on are engineering runs\n")
                .arg(escapedForMessage(request.planName), escapedForMessage(request.planVersion),
                     request.approvedBy, store.address().display()));
  return 0;
}

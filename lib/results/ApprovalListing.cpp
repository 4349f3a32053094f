// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApprovalListing.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "MessageText.h"
#include "RecordTime.h"
#include "RunListing.h"

namespace {

// Lists plan approvals either as aligned text columns or as one JSON object a line, built from the
// same records. Text cells are escaped one by one before writeColumns lays them out, while a JSON
// line is built from the raw values and passed whole through jsonForTerminal. The text leaves out
// the revoker's login, which only the JSON carries.
QStringList textFields(const ApprovedPlan& plan) {
  const PlanApproval& approval = plan.approval;
  QStringList fields = {escapedForMessage(plan.name),      escapedForMessage(plan.version),
                        escapedForMessage(plan.sha256),    escapedForMessage(approval.by),
                        escapedForMessage(approval.login), localTimeReadable(approval.approvedMs)};
  if (approval.revoked) {
    fields << escapedForMessage(approval.revoked->by)
           << localTimeReadable(approval.revoked->revokedMs)
           << escapedForMessage(approval.revoked->reason);
  } else {
    // Three dashes for the three revocation cells, so that each row keeps the header's nine
    // columns.
    fields << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-");
  }
  return fields;
}

QJsonObject approvalJson(const ApprovedPlan& plan) {
  const PlanApproval& approval = plan.approval;
  // Stays null for an approval in force, so the "revoked" key is in every object and a reader can
  // test its value.
  QJsonValue revoked(QJsonValue::Null);
  if (approval.revoked) {
    revoked = QJsonObject{{"by", approval.revoked->by},
                          {"login", approval.revoked->login},
                          {"revoked", localTimeText(approval.revoked->revokedMs)},
                          {"reason", approval.revoked->reason}};
  }
  return {{"plan", plan.name},       {"version", plan.version},
          {"sha256", plan.sha256},   {"approved_by", approval.by},
          {"login", approval.login}, {"approved", localTimeText(approval.approvedMs)},
          {"revoked", revoked}};
}

}  // namespace

void writeApprovalList(QIODevice& output, const std::vector<ApprovedPlan>& approvals,
                       ResultsFormat format) {
  if (format == ResultsFormat::Json) {
    // An empty list writes nothing here, whereas the text format still passes its header line on.
    for (const ApprovedPlan& plan : approvals) {
      output.write(
          jsonForTerminal(QJsonDocument(approvalJson(plan)).toJson(QJsonDocument::Compact)) + '\n');
    }
    return;
  }
  std::vector<QStringList> lines = {{"plan", "version", "sha256", "approved by", "login",
                                     "approved", "revoked by", "revoked", "reason"}};
  for (const ApprovedPlan& plan : approvals) {
    lines.push_back(textFields(plan));
  }
  writeColumns(output, lines);
}

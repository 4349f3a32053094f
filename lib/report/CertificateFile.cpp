// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "CertificateFile.h"

#include <QDateTime>

#include "NewPdfFile.h"

std::vector<EarlierRun> earlierRuns(ResultsStore& store, const TestRecord& record) {
  RunFilter filter;
  filter.serial = record.serial;
  filter.untilMs = record.startedMs + 1;
  std::vector<EarlierRun> earlier;
  for (const RunSummary& run : store.listRuns(filter).value_or(std::vector<RunSummary>{})) {
    if (run.runId != record.runId) {
      earlier.push_back({run.runId, run.startedMs, run.outcome, run.plan.name, run.plan.version});
    }
  }
  return earlier;
}

// No file may claim an issue the store does not hold, so the order is: the
// PDF made and written whole beside its place (where a full disk or a
// folder that takes no files shows), then the issue recorded, then the file
// put under its name. Every failure before the record leaves neither; only
// a name taken in that last moment, or the power cut in it, can leave an
// issue recorded without its file, which the error then says. The number is
// the store's key: an issue of the same run at once by another program
// takes it first, and this one records nothing and removes its file.
std::optional<int> issueCertificateFile(ResultsStore& store, const TestRecord& record,
                                        const CertificateIssuer& issuer, const QString& path,
                                        QString* error) {
  if (const QString lacking = store.lackingRight(StoreRight::IssueCertificates);
      !lacking.isEmpty()) {
    *error = lacking;
    return std::nullopt;
  }
  const std::optional<PlanApproval> approval = store.approvalOf(record.plan);
  if (!store.lastError().isEmpty()) {
    *error = store.lastError();
    return std::nullopt;
  }
  const std::optional<int> number = store.nextIssueNumber(record.runId);
  if (!number) {
    *error = store.lastError();
    return std::nullopt;
  }
  const CertificateInput input{record,
                               earlierRuns(store, record),
                               QDateTime::currentMSecsSinceEpoch(),
                               *number,
                               issuer.by,
                               issuer.login,
                               issuer.site,
                               approval};
  PendingPdf pdf;
  if (!pdf.write(
          path,
          [&](QIODevice& output, QString* why) { return writeCertificate(input, output, why); },
          error)) {
    return std::nullopt;
  }
  const CertificateIssue issue{record.runId,   *number,   reportNumber(record.runId),
                               input.issuedMs, issuer.by, issuer.login};
  if (!store.recordIssue(issue)) {
    *error = store.lastError();
    return std::nullopt;
  }
  if (!pdf.place(error)) {
    *error += QStringLiteral("; issue %1 of %2 is recorded without its file")
                  .arg(QString::number(*number), issue.reportNumber);
    return std::nullopt;
  }
  return number;
}

bool writeIssuedCertificate(ResultsStore& store, const TestRecord& record, const SiteSettings& site,
                            QIODevice& output, QString* error) {
  const auto issues = store.certificateIssues(record.runId);
  const std::optional<PlanApproval> approval =
      issues ? store.approvalOf(record.plan) : std::nullopt;
  if (!issues || !store.lastError().isEmpty()) {
    *error = store.lastError();
    return false;
  }
  if (issues->empty()) {
    *error = QStringLiteral("no certificate of run %1 has been issued").arg(record.runId);
    return false;
  }
  const CertificateIssue& latest = issues->back();
  const CertificateInput input{record,
                               earlierRuns(store, record),
                               latest.issuedMs,
                               latest.number,
                               latest.by,
                               latest.login,
                               site,
                               approval};
  return writeCertificate(input, output, error);
}

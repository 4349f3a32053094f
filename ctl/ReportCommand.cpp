// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// `report RUN --output FILE.pdf`, a run's certificate, its issue recorded in
// the store, and `report --since DATE ... --output FILE.pdf`, a lot's
// report. Each PDF is written whole or not at all, never over a file
// already there (NewPdfFile.h).
#include <QDateTime>
#include <QJsonDocument>

#include "CertificateFile.h"
#include "CommandLine.h"
#include "CtlCommands.h"
#include "LotReport.h"
#include "LotRuns.h"
#include "LotSummary.h"
#include "LotSummaryOutput.h"
#include "NewPdfFile.h"
#include "RecordTime.h"
#include "RunStart.h"
#include "SiteSettings.h"
#include "StoreCommands.h"

namespace {

// Serves the commands that sum up stored runs: a certificate for one run, a PDF for a lot, and a
// lot's summary as text or JSON. Both lot commands read their input through this helper, stamped
// with the current time; selectLotRuns() then picks the runs and summarizeLotReport() groups them
// by revision, so their counts come from one path. An empty result means the read failed, with the
// reason in the store's lastError(). Failures end a command through reportError(), whose value
// becomes its status.
std::optional<LotReportInput> lotOf(ResultsStore& store, const StoreRequest& request) {
  return readLot(store, {request.filter, request.includeEngineering, request.includeSimulated},
                 QDateTime::currentMSecsSinceEpoch());
}

}  // namespace

int runReport(ResultsStore& store, const StoreRequest& request) {
  const auto record = store.loadRun(request.runId);
  if (!record) {
    return reportError(store.lastError());
  }
  const SiteSettingsRead site = readSiteSettings();
  // Problems in the site settings are only warnings: the status reportError() returns is dropped
  // and the certificate is made with the settings as read.
  for (const QString& problem : site.problems) {
    reportError(QStringLiteral("warning: ") + problem);
  }
  QString error;
  // The name given with --by and the login are handed over separately, so the one does not replace
  // the other. The value returned on success is the issue number printed below.
  const auto issue = issueCertificateFile(
      store, *record, {request.issuedBy, loginName(), site.settings}, request.outputPath, &error);
  if (!issue) {
    return reportError(error);
  }
  // A record without a verdict is called a test record, and one without an outcome prints
  // INCOMPLETE.
  printText(
      stdout,
      QStringLiteral("%1: %2 %3 issue %4 of run %5, serial %6, %7\n")
          .arg(request.outputPath,
               hasVerdict(*record) ? QStringLiteral("certificate") : QStringLiteral("test record"),
               reportNumber(record->runId), QString::number(*issue), record->runId, record->serial,
               record->outcome ? outcomeName(*record->outcome) : QStringLiteral("INCOMPLETE")));
  return 0;
}

int runLotReport(ResultsStore& store, const StoreRequest& request) {
  const auto input = lotOf(store, request);
  if (!input) {
    return reportError(store.lastError());
  }
  QString error;
  // The lambda captures the lot by reference, so it must run before this function returns. It
  // passes on the writer's result and its reason for failing.
  const bool written = writeNewPdf(
      request.outputPath,
      [&](QIODevice& output, QString* why) { return writeLotReport(*input, output, why); }, &error);
  if (!written) {
    return reportError(error + QStringLiteral("; give another --output"));
  }
  // The counts are added up over the revisions: 40 units under one and 12 under another print as
  // 52. Nothing here removes a unit counted under both.
  int64_t units = 0;
  int64_t attempts = 0;
  for (const RevisionSummary& revision : summarizeLotReport(*input, selectLotRuns(*input))) {
    units += revision.lot.units;
    attempts += revision.lot.attempts;
  }
  printText(stdout,
            QStringLiteral("%1: lot report, units tested %2, attempts %3\n")
                .arg(request.outputPath, QString::number(units), QString::number(attempts)));
  return 0;
}

int runResultsSummary(ResultsStore& store, const StoreRequest& request) {
  const auto input = lotOf(store, request);
  if (!input) {
    return reportError(store.lastError());
  }
  // JSON is built from the whole input and returns before any text is printed, so the output stays
  // one compact object on one line.
  if (request.format == ResultsFormat::Json) {
    printText(stdout,
              QString::fromUtf8(QJsonDocument(lotJson(*input)).toJson(QJsonDocument::Compact)) +
                  QLatin1Char('\n'));
    return 0;
  }
  const LotSelection selection = selectLotRuns(*input);
  const std::vector<RevisionSummary> revisions = summarizeLotReport(*input, selection);
  // The end of the span is exclusive, hence "until before"; a span without an end reads "from ...
  // on".
  printText(stdout, QStringLiteral("runs started from %1 %2\n")
                        .arg(localTimeReadable(input->sinceMs),
                             input->untilMs ? QStringLiteral("until before ") +
                                                  localTimeReadable(*input->untilMs)
                                            : QStringLiteral("on")));
  if (!input->workOrder.isEmpty()) {
    printText(stdout, QStringLiteral("work order %1\n").arg(input->workOrder));
  }
  printText(stdout, QStringLiteral("left out: engineering runs %1, simulated runs %2\n")
                        .arg(selection.leftOutEngineering)
                        .arg(selection.leftOutSimulated));
  for (const RevisionSummary& revision : revisions) {
    printText(stdout, QLatin1Char('\n') + revisionText(revision));
  }
  return 0;
}

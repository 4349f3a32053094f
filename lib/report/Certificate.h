// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A unit's test certificate, a PDF that a quality engineer signs: who issues
// it and where the unit was tested, the plan with who approved it, the
// unit, the bench and its reference, the test's start and end and the issue
// date with their time zone, the verdict and the rule it was decided by,
// each measurement with its uncertainty and limits, a sweep's curve and
// points, the serial's earlier runs, and a block to sign. A run that ended
// without a verdict (ERROR, ABORTED, never finished) is a test record
// instead: no statement of conformity and nothing to sign, and why. Laid
// out page by page, so that each page's footer says "page n of N" and which
// issue it is; an engineering run and a simulated module say so across
// every page. QtGui only: no display is needed (the offscreen platform will
// do).
#pragma once

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "ResultsStore.h"
#include "SiteSettings.h"
#include "TestRecord.h"

struct EarlierRun {
  QString runId;
  int64_t startedMs = 0;
  // None: the run never finished.
  std::optional<Outcome> outcome;
  QString planName;
  QString planVersion;
};

struct CertificateInput {
  TestRecord record;
  // The serial's runs before this one, newest first.
  std::vector<EarlierRun> earlierRuns;
  // When the certificate is made, UTC epoch milliseconds.
  int64_t issuedMs = 0;
  // This issue's number, from 1: each later one replaces the one before.
  int issueNumber = 1;
  // Who issues it: as typed (empty when nobody was named), and the login.
  QString issuedBy;
  QString issuedLogin;
  // Who issues the site's certificates and where its units are tested.
  SiteSettings site;
  // The plan's approval as the store holds it; none when it holds none.
  std::optional<PlanApproval> approval;
};

// "DULO517-" and the run id's 32 hex digits in groups of four, upper case:
// as unique as the id, across benches too.
QString reportNumber(const QString& runId);

// Whether the run ended with a verdict (PASS or FAIL) to certify; any
// other run's document is a test record.
bool hasVerdict(const TestRecord& record);

// Writes the PDF to `output`, which is open for writing. False, with
// *error, when it cannot be written.
bool writeCertificate(const CertificateInput& input, QIODevice& output, QString* error);

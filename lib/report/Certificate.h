// A unit's test certificate, a PDF that a quality engineer signs: the plan
// and whether it was approved, the unit, the bench, the test and issue dates
// with their time zone, the verdict, each measurement with its limits, a
// sweep's curve, the serial's earlier runs, and a block to sign. Laid out
// page by page, so that each page's footer says "page n of N"; an engineering
// run and a simulated module say so across every page. QtGui only: no
// display is needed (the offscreen platform will do).
#pragma once

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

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
};

// "DULO517-" and the run id's 32 hex digits in groups of four, upper case:
// as unique as the id, across benches too.
QString reportNumber(const QString& runId);

// Writes the PDF to `output`, which is open for writing. False, with
// *error, when it cannot be written.
bool writeCertificate(const CertificateInput& input, QIODevice& output, QString* error);

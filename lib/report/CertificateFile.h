// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A stored run's certificate issued as a file: the run with the serial's
// earlier runs and its plan's approval, the issue recorded in the store,
// and the PDF written as a new file (NewPdfFile.h), never over one.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "Certificate.h"
#include "ResultsStore.h"

// The serial's runs that started before this one, newest first.
std::vector<EarlierRun> earlierRuns(ResultsStore& store, const TestRecord& record);

// Who issues a certificate, and on what the site says of itself.
struct CertificateIssuer {
  // As typed; empty when nobody was named.
  QString by;
  QString login;
  SiteSettings site;
};

// Issues the run's next certificate to `path`: its issue number, one more
// than the run's last, recorded in the store with who and when, and the
// PDF that states it. The number, or none with *error, one line, when no
// certificate was written: the store cannot be read or written (a role
// without the right, a store that may only be read), or the file cannot.
std::optional<int> issueCertificateFile(ResultsStore& store, const TestRecord& record,
                                        const CertificateIssuer& issuer, const QString& path,
                                        QString* error);

// The certificate of the run's latest issue, made again as it was issued
// (its number, date and who) for reading, and nothing recorded: the store
// may be read-only. False, with *error one line, when the store cannot be
// read, no certificate of the run has been issued, or the PDF cannot be
// written to `output`.
bool writeIssuedCertificate(ResultsStore& store, const TestRecord& record, const SiteSettings& site,
                            QIODevice& output, QString* error);

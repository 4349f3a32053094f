// A run's certificate as a file: taken from the store with the serial's
// earlier runs, written beside its place under a name of its own and linked
// into place only when whole, so that a failed write leaves nothing and a
// file already there is never replaced.
#pragma once

#include <QString>
#include <vector>

#include "Certificate.h"
#include "ResultsStore.h"

// The serial's runs that started before this one, newest first.
std::vector<EarlierRun> earlierRuns(ResultsStore& store, const TestRecord& record);

// False with *error, one line naming the file ("... exists already", "cannot
// write ...: why"), when it is not written.
bool writeCertificateFile(const CertificateInput& input, const QString& path, QString* error);

// A stored run's certificate as a file: the run with the serial's earlier
// runs, written as a new PDF (NewPdfFile.h), never over a file.
#pragma once

#include <QString>
#include <vector>

#include "Certificate.h"
#include "ResultsStore.h"

// The serial's runs that started before this one, newest first.
std::vector<EarlierRun> earlierRuns(ResultsStore& store, const TestRecord& record);

// False with *error, one line naming the file, when it is not written.
bool writeCertificateFile(const CertificateInput& input, const QString& path, QString* error);

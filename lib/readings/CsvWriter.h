// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Readings as comma-separated values, one row each under a header, for a
// spreadsheet and for plotting the log later.
#pragma once

#include "ReadingWriter.h"

class CsvWriter : public ReadingWriter {
 public:
  CsvWriter(QIODevice& output, const Limits& limits);
  void begin() override;
  void write(const Reading& reading) override;

 private:
  QIODevice& m_output;
  Limits m_limits;
};

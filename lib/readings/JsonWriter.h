// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Readings as JSON Lines: one object per line, with the CSV log's field
// names, for programs that read a stream of readings.
#pragma once

#include "ReadingWriter.h"

class JsonWriter : public ReadingWriter {
 public:
  JsonWriter(QIODevice& output, const Limits& limits);
  void write(const Reading& reading) override;

 private:
  QIODevice& m_output;
  Limits m_limits;
};

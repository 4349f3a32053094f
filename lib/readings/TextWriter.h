// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Readings for a person at a terminal: one aligned line each, with what went
// wrong and the verdict at its end.
#pragma once

#include "ReadingWriter.h"

class TextWriter : public ReadingWriter {
 public:
  // The limits the readings are judged against, so that no shown value
  // rounds across one.
  TextWriter(QIODevice& output, const Limits& limits);
  void write(const Reading& reading) override;

 private:
  QIODevice& m_output;
  Limits m_limits;
};

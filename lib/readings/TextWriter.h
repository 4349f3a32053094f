// Readings for a person at a terminal: one aligned line each, with what went
// wrong and the verdict at its end.
#pragma once

#include "ReadingWriter.h"

class TextWriter : public ReadingWriter {
 public:
  explicit TextWriter(QIODevice& output);
  void write(const Reading& reading) override;

 private:
  QIODevice& m_output;
};

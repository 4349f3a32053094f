// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// An output format of the command-line tool's readings. Each format is its
// own writer; every line it writes is complete when write() returns.
#pragma once

#include <QIODevice>

#include "Reading.h"

class ReadingWriter {
 public:
  virtual ~ReadingWriter() = default;
  // Before the first reading: a header where the format has one.
  virtual void begin() {}
  virtual void write(const Reading& reading) = 0;
};

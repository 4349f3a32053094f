// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A run's readings read back from the log the command-line tool wrote, CSV
// or JSON Lines, one reading at a time: what plot and stats read, in constant
// memory whatever the log's length.
#pragma once

#include <QFile>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "Reading.h"

// Read one at a time. Each error is one line saying what is wrong and where
// (file, line number), such as "log.csv line 3: 5 fields, 12 expected" or
// "log.csv is not a dulo517ctl measure log (its first line is not the log's
// header)". Line ends may be LF or CRLF, with or without one after the last
// row.
class MeasurementLogReader {
 public:
  // "-" is standard input.
  explicit MeasurementLogReader(QString path);
  ~MeasurementLogReader();
  MeasurementLogReader(const MeasurementLogReader&) = delete;
  MeasurementLogReader& operator=(const MeasurementLogReader&) = delete;

  // Opens a regular file (a device, a pipe or a folder is refused before
  // anything is read from it) and reads its first line. False with error()
  // when it cannot be read or is no log.
  bool open();
  // The next reading; nothing at the log's end, or at a fault, which error()
  // then names.
  std::optional<Reading> next();

  // The first reading's limits; a row judged by another band is a fault.
  const Limits& limits() const { return m_limits; }
  const QString& error() const { return m_error; }
  // Readings read so far.
  int64_t readings() const { return m_readings; }

  struct Format;

 private:
  std::optional<QByteArray> nextLine();
  void fail(const QString& problem);
  bool failed() const { return !m_error.isEmpty(); }

  QString m_path;
  QFile m_file;
  std::unique_ptr<Format> m_format;
  int64_t m_lineNumber = 0;
  int64_t m_readings = 0;
  Limits m_limits;
  std::optional<double> m_referencePpm;
  QString m_error;
};

// A whole log in memory, for a few readings, such as a test's.
struct MeasurementLog {
  std::vector<Reading> readings;
  Limits limits;
};

// Reads the whole log with MeasurementLogReader; on failure nullopt, with
// *error its line, or "log.csv holds no readings".
std::optional<MeasurementLog> readMeasurementLog(const QString& path, QString* error);

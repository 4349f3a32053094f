// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// One reading of the converter as the command-line tool reports it: plain
// data that every output format takes, knowing nothing of the module or of
// the command line.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <optional>

struct Reading {
  // When the reading began, on the wall clock, in UTC.
  QDateTime time;
  // Since the first reading of the run began.
  double seconds = 0;
  uint16_t referenceCount = 0;
  uint16_t converterCount = 0;
  // Only when both counts are non-zero and the reading is in range.
  std::optional<double> frequencyHertz;
  std::optional<double> periodMilliseconds;
  // What one reference count stands for at this frequency: the finest step
  // the reading can tell.
  std::optional<double> resolutionHertz;
  // The gate did not close within the poll's bound.
  bool timedOut = false;
  // The converter was slower than the reference counter can span: the
  // counts wrapped, and no frequency is given.
  bool overRange = false;
  // Only when the run has limits.
  std::optional<bool> pass;
  // The reference crystal's error in parts per million that the frequency,
  // period and resolution are already corrected by; none in a log written
  // before the correction was recorded.
  std::optional<double> referencePpm;

  // The frequency a reading stands for: none when it timed out or ran over
  // range, whatever a log written by an older version holds.
  std::optional<double> trustedHertz() const;
};

// The band a reading's frequency must fall in, either side open.
struct Limits {
  std::optional<double> minimumHertz;
  std::optional<double> maximumHertz;

  bool any() const { return minimumHertz || maximumHertz; }
  // Both limits belong to the band. A reading passes when it has a trusted
  // frequency inside it; one without (timed out, over range, a zero count)
  // fails. Without limits, every reading passes.
  bool passes(const Reading& reading) const;
};

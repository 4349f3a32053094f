// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A log reduced to what a picture of it can show, built one reading at a
// time in memory bounded by the picture's width, however long the log: for
// each column of time the lowest and highest frequency that passed and that
// failed, the readings without a frequency, the run's statistics, and the
// distribution of the frequency.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

#include "FrequencyStatistics.h"
#include "Reading.h"

struct HertzRange {
  double low = 0;
  double high = 0;

  void include(double hertz);
};

struct PlotPoint {
  double seconds = 0;
  double hertz = 0;
};

// The readings whose time falls in one column.
struct PlotColumn {
  std::optional<HertzRange> passed;
  std::optional<HertzRange> failed;
  // The first and the last reading with a frequency, in the log's order:
  // the trend's line joins the previous column's last to this one's first.
  std::optional<PlotPoint> first;
  std::optional<PlotPoint> last;
  int64_t frequencies = 0;
  // A reading without a frequency, or a new run, came before first: no line
  // joins it to the previous column.
  bool breakBefore = false;
  int64_t noFrequency = 0;
  // Where the first reading without a frequency lies.
  double noFrequencySeconds = 0;

  // The columns side by side as one, this one the earlier.
  void merge(const PlotColumn& later);
};

// How often frequencies fell in each bin, those that passed and those that
// failed apart.
struct HistogramBin {
  int64_t passed = 0;
  int64_t failed = 0;
};

class PlotData {
 public:
  // At most `columns` columns of time, and `bins` bins of frequency: each
  // twice as wide once the readings would need more.
  PlotData(QString name, int columns, int bins = kDefaultBins);

  void add(const Reading& reading);
  void setLimits(const Limits& limits) { m_limits = limits; }

  const QString& name() const { return m_name; }
  const Limits& limits() const { return m_limits; }
  const FrequencyStatistics& statistics() const { return m_statistics; }
  // The first reading's wall-clock time; invalid before any.
  const QDateTime& firstTime() const { return m_firstTime; }
  // Runs joined in one log: where time went back, a new one began.
  int runs() const { return m_runs; }

  // The time axis: the log's seconds, each later run placed where its wall
  // clock says, never before the end of the one before it.
  std::optional<HertzRange> timeSpan() const { return m_timeSpan; }
  // Of the frequencies alone.
  std::optional<HertzRange> frequencySpan() const { return m_frequencySpan; }

  // By index: column i spans [i, i + 1) times columnSeconds().
  const std::map<int64_t, PlotColumn>& columns() const { return m_columns; }
  double columnSeconds() const { return m_columnSeconds; }
  // By index: bin i spans [i, i + 1) times binHertz().
  const std::map<int64_t, HistogramBin>& bins() const { return m_bins; }
  double binHertz() const { return m_binHertz; }

  static constexpr int kDefaultBins = 60;

 private:
  double placedSeconds(const Reading& reading);
  void addToColumn(const Reading& reading, double seconds);
  void addToBins(double hertz, bool passed);

  QString m_name;
  int m_columnLimit;
  int m_binLimit;
  Limits m_limits;
  FrequencyStatistics m_statistics;
  QDateTime m_firstTime;
  int m_runs = 0;
  double m_lastLogSeconds = 0;
  double m_runOffset = 0;
  std::optional<HertzRange> m_timeSpan;
  std::optional<HertzRange> m_frequencySpan;
  std::map<int64_t, PlotColumn> m_columns;
  double m_columnSeconds;
  bool m_breakPending = false;
  std::map<int64_t, HistogramBin> m_bins;
  double m_binHertz;
};

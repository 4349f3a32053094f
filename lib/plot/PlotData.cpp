// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlotData.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The finest column and bin: far below what any picture shows, so that a
// few readings each get their own.
constexpr double kFinestColumnSeconds = 1e-6;
constexpr double kFinestBinHertz = 1e-6;
constexpr int kSmallestLimit = 2;

// Far inside what an int64_t holds, so that no value, however wild, turns
// into an index past it.
constexpr double kFarthestIndex = 1e15;

int64_t indexOf(double value, double width) {
  const double index = std::floor(value / width);
  return static_cast<int64_t>(
      std::isfinite(index) ? std::clamp(index, -kFarthestIndex, kFarthestIndex) : 0.0);
}

// Halves the number of entries by putting neighbours together, floor(i / 2),
// until they span at most `limit` indices.
template <typename Entry, typename Merge>
void coarsen(std::map<int64_t, Entry>& entries, double& width, int limit, Merge merge) {
  while (!entries.empty() && entries.rbegin()->first - entries.begin()->first >= limit) {
    std::map<int64_t, Entry> coarser;
    for (const auto& [index, entry] : entries) {
      const int64_t half = index >= 0 ? index / 2 : -((-index + 1) / 2);
      const auto [place, added] = coarser.try_emplace(half, entry);
      if (!added) {
        merge(place->second, entry);
      }
    }
    entries = std::move(coarser);
    width *= 2;
  }
}

void includeOptional(std::optional<HertzRange>& range, double value) {
  if (range) {
    range->include(value);
  } else {
    range = HertzRange{value, value};
  }
}

}  // namespace

void HertzRange::include(double hertz) {
  low = std::min(low, hertz);
  high = std::max(high, hertz);
}

void PlotColumn::merge(const PlotColumn& later) {
  for (const auto& [mine, theirs] :
       {std::pair{&passed, &later.passed}, std::pair{&failed, &later.failed}}) {
    if (theirs->has_value()) {
      includeOptional(*mine, (*theirs)->low);
      includeOptional(*mine, (*theirs)->high);
    }
  }
  if (!first) {
    first = later.first;
    breakBefore = later.breakBefore || noFrequency > 0;
  }
  if (later.last) {
    last = later.last;
  }
  frequencies += later.frequencies;
  if (noFrequency == 0) {
    noFrequencySeconds = later.noFrequencySeconds;
  }
  noFrequency += later.noFrequency;
}

PlotData::PlotData(QString name, int columns, int bins)
    : m_name(std::move(name)),
      m_columnLimit(std::max(columns, kSmallestLimit)),
      m_binLimit(std::max(bins, kSmallestLimit)),
      m_columnSeconds(kFinestColumnSeconds),
      m_binHertz(kFinestBinHertz) {}

void PlotData::add(const Reading& reading) {
  m_statistics.add(reading);
  const double seconds = placedSeconds(reading);
  includeOptional(m_timeSpan, seconds);
  addToColumn(reading, seconds);
  if (const std::optional<double> hertz = reading.trustedHertz()) {
    includeOptional(m_frequencySpan, *hertz);
    addToBins(*hertz, reading.pass.value_or(true));
  }
}

// A run joined after another starts again from 0 s: it is put where its
// wall clock says, after the first run's first reading, and never before
// the run before it ended, so that runs do not draw over each other.
double PlotData::placedSeconds(const Reading& reading) {
  if (m_runs == 0) {
    m_runs = 1;
    m_firstTime = reading.time;
  } else if (reading.seconds < m_lastLogSeconds) {
    ++m_runs;
    m_breakPending = true;
    const double sinceFirst = m_firstTime.isValid() && reading.time.isValid()
                                  ? static_cast<double>(m_firstTime.msecsTo(reading.time)) / 1000
                                  : 0;
    m_runOffset = std::max(m_timeSpan->high, sinceFirst) - reading.seconds;
  }
  m_lastLogSeconds = reading.seconds;
  return reading.seconds + m_runOffset;
}

void PlotData::addToColumn(const Reading& reading, double seconds) {
  PlotColumn& column = m_columns[indexOf(seconds, m_columnSeconds)];
  const std::optional<double> hertz = reading.trustedHertz();
  if (!hertz) {
    if (column.noFrequency++ == 0) {
      column.noFrequencySeconds = seconds;
    }
    m_breakPending = true;
  } else {
    includeOptional(reading.pass.value_or(true) ? column.passed : column.failed, *hertz);
    if (!column.first) {
      column.first = PlotPoint{seconds, *hertz};
      column.breakBefore = m_breakPending;
    }
    column.last = PlotPoint{seconds, *hertz};
    ++column.frequencies;
    m_breakPending = false;
  }
  coarsen(m_columns, m_columnSeconds, m_columnLimit,
          [](PlotColumn& earlier, const PlotColumn& later) { earlier.merge(later); });
}

void PlotData::addToBins(double hertz, bool passed) {
  HistogramBin& bin = m_bins[indexOf(hertz, m_binHertz)];
  ++(passed ? bin.passed : bin.failed);
  coarsen(m_bins, m_binHertz, m_binLimit, [](HistogramBin& into, const HistogramBin& other) {
    into.passed += other.passed;
    into.failed += other.failed;
  });
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What a bench frequency counter shows beside its readings, kept as they
// come in: constant memory, whatever the number of readings.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Reading.h"

// The Allan deviation at one tau: `readings` neighbouring readings averaged
// on each side of each difference.
struct AllanPoint {
  int64_t readings = 0;
  double tauSeconds = 0;
  // The differences it is taken over.
  int64_t terms = 0;
  double deviationHertz = 0;
  // Over the mean frequency; none at a mean of 0.
  std::optional<double> fractional;
};

class FrequencyStatistics {
 public:
  void add(const Reading& reading);

  int64_t readings() const;
  int64_t timedOut() const;
  int64_t overRange() const;
  // Readings the run took again, because a counter may have run round, before
  // the ones it kept: a run's own count, which its log does not hold.
  void addTakenAgain(int64_t readings);
  int64_t takenAgain() const;
  // Readings judged against limits that did not pass them; one that timed
  // out is counted as such, not here.
  int64_t failed() const;
  // Readings that have a frequency; the figures below are over these.
  int64_t frequencies() const;
  std::optional<double> meanHertz() const;
  // Sample standard deviation (n - 1); none below two frequencies.
  std::optional<double> standardDeviationHertz() const;
  std::optional<double> minimumHertz() const;
  std::optional<double> maximumHertz() const;
  // sqrt(1/2 * mean of (f[i+1] - f[i])^2) over neighbouring readings that
  // both have a frequency; none without such a pair. A reading without a
  // frequency, or time going back (runs joined in one log), breaks the chain.
  std::optional<double> allanDeviationHertz() const;
  // The tau it is taken at: the mean time between those neighbours.
  std::optional<double> allanTauSeconds() const;
  // The finest resolution of the readings with a frequency: the digits
  // their figures are shown to; none when the log gave none.
  std::optional<double> finestResolutionHertz() const;
  // The Allan deviation over the mean frequency.
  std::optional<double> allanDeviationFractional() const;
  // The overlapping Allan deviation at 1, 2, 4, ... readings (tau that many
  // times the one above), up to 4096, for as long as a chain of readings is
  // long enough for a term: a deviation over 2m neighbouring readings, taken
  // at every reading of the chain; the first is the one above.
  std::vector<AllanPoint> allanTable() const;
  // The reference correction the first reading's figures carry (a log holds
  // one); none when it was not recorded.
  std::optional<double> referencePpm() const { return m_referencePpm; }

 private:
  void addFrequency(double hertz, double sinceLastReading);
  void addToAllanTerms(double hertz);

  int64_t m_readings = 0;
  std::optional<double> m_referencePpm;
  double m_lastSeconds = 0;
  int64_t m_timedOut = 0;
  int64_t m_overRange = 0;
  int64_t m_takenAgain = 0;
  int64_t m_failed = 0;
  int64_t m_frequencies = 0;
  // Welford's running mean and sum of squared deviations from it, which stay
  // accurate where a sum of squares would cancel at a large mean.
  double m_meanHertz = 0;
  double m_squaredDeviations = 0;
  double m_minimumHertz = 0;
  double m_maximumHertz = 0;
  std::optional<double> m_finestResolutionHertz;
  // The last reading's frequency; none after a reading without one, which
  // breaks the chain of neighbours.
  std::optional<double> m_previousHertz;
  double m_neighbourSeconds = 0;
  // The chain's running sums of its frequencies less its first, the latest
  // 2 x 4096 + 1 of them, in a ring: the means the overlapping terms take are
  // differences of these, and small numbers keep them exact near 1 MHz.
  std::vector<double> m_chainSums;
  int64_t m_chainLength = 0;
  double m_chainFirstHertz = 0;
  // By octave: terms and their sum of squares.
  std::vector<int64_t> m_allanTerms;
  std::vector<double> m_allanSquares;
};

// The statistics of a whole run, such as a log read back.
FrequencyStatistics statisticsOf(const std::vector<Reading>& readings);

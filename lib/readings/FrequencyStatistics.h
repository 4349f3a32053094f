// What a bench frequency counter shows beside its readings, kept as they
// come in: constant memory, whatever the number of readings.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Reading.h"

class FrequencyStatistics {
 public:
  void add(const Reading& reading);

  int64_t readings() const;
  int64_t timedOut() const;
  int64_t overRange() const;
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
  // The reference correction the first reading's figures carry (a log holds
  // one); none when it was not recorded.
  std::optional<double> referencePpm() const { return m_referencePpm; }

 private:
  void addFrequency(double hertz, double sinceLastReading);

  int64_t m_readings = 0;
  std::optional<double> m_referencePpm;
  double m_lastSeconds = 0;
  int64_t m_timedOut = 0;
  int64_t m_overRange = 0;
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
  int64_t m_neighbourPairs = 0;
  double m_squaredNeighbourDifferences = 0;
  double m_neighbourSeconds = 0;
};

// The statistics of a whole run, such as a log read back.
FrequencyStatistics statisticsOf(const std::vector<Reading>& readings);

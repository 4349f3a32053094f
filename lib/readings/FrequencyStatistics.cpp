// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrequencyStatistics.h"

#include <algorithm>
#include <cmath>

// Gathers a run's statistics one reading at a time, without keeping the readings. add() counts
// each reading and passes a trusted frequency to addFrequency, which updates the mean, the spread
// and the extremes and then feeds the Allan sums. Those sums run over chains of neighbouring
// frequencies, so readings must be added in the order they were taken. The getters work from the
// sums at any moment and return nullopt where there is too little to go on.
void FrequencyStatistics::add(const Reading& reading) {
  if (++m_readings == 1) {
    m_referencePpm = reading.referencePpm;
  }
  if (reading.timedOut) {
    ++m_timedOut;
  }
  if (reading.overRange) {
    ++m_overRange;
  }
  // An unset pass does not equal false, so a reading that was not judged is not counted as failed.
  if (reading.pass == false && !reading.timedOut) {
    ++m_failed;
  }
  const std::optional<double> hertz = reading.trustedHertz();
  const bool timeWentBack = m_readings > 1 && reading.seconds < m_lastSeconds;
  // Must precede addFrequency: with no previous frequency, this reading starts a new chain instead
  // of joining the old one.
  if (!hertz || timeWentBack) {
    m_previousHertz.reset();
  }
  if (hertz) {
    addFrequency(*hertz, reading.seconds - m_lastSeconds);
    if (reading.resolutionHertz && *reading.resolutionHertz > 0) {
      m_finestResolutionHertz = std::min(m_finestResolutionHertz.value_or(*reading.resolutionHertz),
                                         *reading.resolutionHertz);
    }
  }
  m_lastSeconds = reading.seconds;
}

void FrequencyStatistics::addFrequency(double hertz, double sinceLastReading) {
  ++m_frequencies;
  // Updates mean and squared deviations in one pass. For 10, 12, 14 the mean goes 10, 11, 12 and
  // the sum 0, 2, 8; 8 / 2 gives a standard deviation of 2.
  const double deviation = hertz - m_meanHertz;
  m_meanHertz += deviation / static_cast<double>(m_frequencies);
  m_squaredDeviations += deviation * (hertz - m_meanHertz);

  m_minimumHertz = m_frequencies == 1 ? hertz : std::min(m_minimumHertz, hertz);
  m_maximumHertz = m_frequencies == 1 ? hertz : std::max(m_maximumHertz, hertz);

  // Only gaps inside a chain are summed, one for each term of the first octave, which
  // allanTauSeconds divides by.
  if (m_previousHertz) {
    m_neighbourSeconds += sinceLastReading;
  } else {
    m_chainLength = 0;
    m_chainFirstHertz = hertz;
  }
  addToAllanTerms(hertz);
  m_previousHertz = hertz;
}

namespace {

// Taus of 1 to 4096 readings: a ring of 8193 running sums, 64 kB.
constexpr int kAllanOctaves = 13;
constexpr int64_t kMostAllanReadings = int64_t{1} << (kAllanOctaves - 1);
// The longest mean reaches back from S(k) to S(k - 8192), both included, hence the one extra slot.
constexpr int64_t kChainSums = 2 * kMostAllanReadings + 1;

}  // namespace

// With S(k) the sum of the chain's first k frequencies, the means of the m
// readings before and after reading k - m differ by
// (S(k) - 2 S(k - m) + S(k - 2m)) / m.
void FrequencyStatistics::addToAllanTerms(double hertz) {
  if (m_chainSums.empty()) {
    m_chainSums.assign(kChainSums, 0);
    m_allanTerms.assign(kAllanOctaves, 0);
    m_allanSquares.assign(kAllanOctaves, 0);
  }
  const auto sum = [&](int64_t index) -> double& { return m_chainSums[index % kChainSums]; };
  if (m_chainLength == 0) {
    sum(0) = 0;
  }
  ++m_chainLength;
  const int64_t k = m_chainLength;
  // Summing offsets from the chain's first frequency keeps the sums small and precise; the
  // constant cancels out in the term below.
  sum(k) = sum(k - 1) + (hertz - m_chainFirstHertz);
  for (int octave = 0; octave < kAllanOctaves; ++octave) {
    const int64_t m = int64_t{1} << octave;
    // Longer means need still more readings, so no later octave can have a term either.
    if (k < 2 * m) {
      break;
    }
    // For 10, 12, 11, 15 the sums S(0) to S(4) are 0, 0, 2, 3, 8. With k = 4 and m = 2 this gives
    // (8 - 4 + 0) / 2 = 2, the step between the means 11 and 13.
    const double term = (sum(k) - 2 * sum(k - m) + sum(k - 2 * m)) / static_cast<double>(m);
    m_allanSquares[octave] += term * term;
    ++m_allanTerms[octave];
  }
}

int64_t FrequencyStatistics::readings() const { return m_readings; }

int64_t FrequencyStatistics::timedOut() const { return m_timedOut; }

int64_t FrequencyStatistics::overRange() const { return m_overRange; }

void FrequencyStatistics::addTakenAgain(int64_t readings) { m_takenAgain += readings; }

int64_t FrequencyStatistics::takenAgain() const { return m_takenAgain; }

int64_t FrequencyStatistics::failed() const { return m_failed; }

int64_t FrequencyStatistics::frequencies() const { return m_frequencies; }

std::optional<double> FrequencyStatistics::meanHertz() const {
  if (m_frequencies == 0) {
    return std::nullopt;
  }
  return m_meanHertz;
}

std::optional<double> FrequencyStatistics::standardDeviationHertz() const {
  if (m_frequencies < 2) {
    return std::nullopt;
  }
  return std::sqrt(m_squaredDeviations / static_cast<double>(m_frequencies - 1));
}

std::optional<double> FrequencyStatistics::minimumHertz() const {
  if (m_frequencies == 0) {
    return std::nullopt;
  }
  return m_minimumHertz;
}

std::optional<double> FrequencyStatistics::maximumHertz() const {
  if (m_frequencies == 0) {
    return std::nullopt;
  }
  return m_maximumHertz;
}

std::optional<double> FrequencyStatistics::allanDeviationHertz() const {
  const std::vector<AllanPoint> table = allanTable();
  if (table.empty()) {
    return std::nullopt;
  }
  return table.front().deviationHertz;
}

std::optional<double> FrequencyStatistics::allanTauSeconds() const {
  if (m_allanTerms.empty() || m_allanTerms[0] == 0) {
    return std::nullopt;
  }
  return m_neighbourSeconds / static_cast<double>(m_allanTerms[0]);
}

std::vector<AllanPoint> FrequencyStatistics::allanTable() const {
  std::vector<AllanPoint> table;
  const std::optional<double> tau = allanTauSeconds();
  // Entering the loop means the first octave has terms, so tau is set and value() cannot throw.
  for (size_t octave = 0; octave < m_allanTerms.size() && m_allanTerms[octave] > 0; ++octave) {
    AllanPoint point;
    point.readings = int64_t{1} << octave;
    point.tauSeconds = tau.value() * static_cast<double>(point.readings);
    point.terms = m_allanTerms[octave];
    // Half the mean square, then the root: steps of 2, -1 and 4 give sqrt(21 / 3 / 2), about 1.87.
    point.deviationHertz = std::sqrt(m_allanSquares[octave] / static_cast<double>(point.terms) / 2);
    if (m_meanHertz != 0) {
      point.fractional = point.deviationHertz / m_meanHertz;
    }
    table.push_back(point);
  }
  return table;
}

std::optional<double> FrequencyStatistics::finestResolutionHertz() const {
  return m_finestResolutionHertz;
}

std::optional<double> FrequencyStatistics::allanDeviationFractional() const {
  const std::optional<double> allan = allanDeviationHertz();
  if (!allan || m_meanHertz == 0) {
    return std::nullopt;
  }
  return *allan / m_meanHertz;
}

FrequencyStatistics statisticsOf(const std::vector<Reading>& readings) {
  FrequencyStatistics statistics;
  for (const Reading& reading : readings) {
    statistics.add(reading);
  }
  return statistics;
}

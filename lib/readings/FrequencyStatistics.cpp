#include "FrequencyStatistics.h"

#include <algorithm>
#include <cmath>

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
  if (reading.pass == false && !reading.timedOut) {
    ++m_failed;
  }
  const std::optional<double> hertz = reading.trustedHertz();
  const bool timeWentBack = m_readings > 1 && reading.seconds < m_lastSeconds;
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
  const double deviation = hertz - m_meanHertz;
  m_meanHertz += deviation / static_cast<double>(m_frequencies);
  m_squaredDeviations += deviation * (hertz - m_meanHertz);

  m_minimumHertz = m_frequencies == 1 ? hertz : std::min(m_minimumHertz, hertz);
  m_maximumHertz = m_frequencies == 1 ? hertz : std::max(m_maximumHertz, hertz);

  if (m_previousHertz) {
    const double difference = hertz - *m_previousHertz;
    m_squaredNeighbourDifferences += difference * difference;
    m_neighbourSeconds += sinceLastReading;
    ++m_neighbourPairs;
  }
  m_previousHertz = hertz;
}

int64_t FrequencyStatistics::readings() const { return m_readings; }

int64_t FrequencyStatistics::timedOut() const { return m_timedOut; }

int64_t FrequencyStatistics::overRange() const { return m_overRange; }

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
  if (m_neighbourPairs == 0) {
    return std::nullopt;
  }
  return std::sqrt(m_squaredNeighbourDifferences / static_cast<double>(m_neighbourPairs) / 2);
}

std::optional<double> FrequencyStatistics::allanTauSeconds() const {
  if (m_neighbourPairs == 0) {
    return std::nullopt;
  }
  return m_neighbourSeconds / static_cast<double>(m_neighbourPairs);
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

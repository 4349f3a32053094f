#include "FrequencyStatistics.h"

#include <algorithm>
#include <cmath>

#include "ReadingFields.h"

void FrequencyStatistics::add(const Reading& reading) {
  ++m_readings;
  if (reading.timedOut) {
    ++m_timedOut;
  }
  if (!reading.frequencyHertz) {
    m_previousHertz.reset();
    return;
  }
  addFrequency(*reading.frequencyHertz);
}

void FrequencyStatistics::addFrequency(double hertz) {
  ++m_frequencies;
  const double deviation = hertz - m_meanHertz;
  m_meanHertz += deviation / static_cast<double>(m_frequencies);
  m_squaredDeviations += deviation * (hertz - m_meanHertz);

  m_minimumHertz = m_frequencies == 1 ? hertz : std::min(m_minimumHertz, hertz);
  m_maximumHertz = m_frequencies == 1 ? hertz : std::max(m_maximumHertz, hertz);

  if (m_previousHertz) {
    const double difference = hertz - *m_previousHertz;
    m_squaredNeighbourDifferences += difference * difference;
    ++m_neighbourPairs;
  }
  m_previousHertz = hertz;
}

int64_t FrequencyStatistics::readings() const { return m_readings; }

int64_t FrequencyStatistics::timedOut() const { return m_timedOut; }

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

FrequencyStatistics statisticsOf(const std::vector<Reading>& readings) {
  FrequencyStatistics statistics;
  for (const Reading& reading : readings) {
    statistics.add(reading);
  }
  return statistics;
}

namespace {

QString figureLine(const QString& name, const QString& figure) {
  return name + QStringLiteral(": ") + figure + QLatin1Char('\n');
}

QString hertzFigure(std::optional<double> hertz) {
  return hertz ? hertzText(*hertz) + QStringLiteral(" Hz") : QStringLiteral("-");
}

}  // namespace

QString statisticsText(const FrequencyStatistics& statistics) {
  return figureLine(QStringLiteral("readings"), QString::number(statistics.readings())) +
         figureLine(QStringLiteral("timed out"), QString::number(statistics.timedOut())) +
         figureLine(QStringLiteral("mean"), hertzFigure(statistics.meanHertz())) +
         figureLine(QStringLiteral("standard deviation"),
                    hertzFigure(statistics.standardDeviationHertz())) +
         figureLine(QStringLiteral("minimum"), hertzFigure(statistics.minimumHertz())) +
         figureLine(QStringLiteral("maximum"), hertzFigure(statistics.maximumHertz())) +
         figureLine(QStringLiteral("Allan deviation"),
                    hertzFigure(statistics.allanDeviationHertz()));
}

// Measuring from the command line: the counters set up as the window's
// Stop/Start box does, then readings as the window's tick takes them, each
// written as soon as it is taken, and the statistics at the end.
#include <QDateTime>
#include <chrono>
#include <thread>

#include "CommandLine.h"
#include "CtlCommands.h"
#include "StatisticsFormats.h"
#include "ReadingWriter.h"

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// A stop asked for between readings is seen within this.
constexpr std::chrono::milliseconds kStopLatency{20};

Reading readingOf(const Measurement& measurement, const QDateTime& time, double seconds,
                  const Limits& limits) {
  Reading reading;
  reading.time = time;
  reading.seconds = seconds;
  reading.referenceCount = measurement.referenceCount;
  reading.converterCount = measurement.converterCount;
  if (measurement.timing) {
    reading.frequencyHertz = measurement.timing->frequencyHertz;
    reading.periodMilliseconds = measurement.timing->periodMilliseconds();
  }
  reading.timedOut = measurement.timedOut;
  reading.overRange = measurement.overRange;
  if (limits.any()) {
    reading.pass = limits.passes(reading);
  }
  return reading;
}

// False when a stop was asked for first.
bool waitUntil(SteadyTime start, const StopFlags& stop) {
  while (!stop.finish) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= start) {
      return true;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(start - now, kStopLatency));
  }
  return false;
}

// Every poll timed out, no reading gave a frequency (or there was no
// reading at all), or a reading fell outside the limits.
int resultStatus(const FrequencyStatistics& statistics, bool allPassed) {
  const bool allTimedOut = statistics.timedOut() == statistics.readings();
  return allTimedOut || statistics.frequencies() == 0 || !allPassed ? 1 : 0;
}

}  // namespace

int runMeasure(Dulo517Module& module, const MeasureRequest& request, QFileDevice& output,
               const StopFlags& stop) {
  const std::unique_ptr<ReadingWriter> writer =
      makeReadingWriter(request.format, output, request.limits);
  module.setUpCounters();
  writer->begin();
  FrequencyStatistics statistics;
  bool allPassed = true;
  bool written = true;
  const SteadyTime first = std::chrono::steady_clock::now();
  const std::chrono::milliseconds interval(request.intervalMilliseconds);
  SteadyTime start = first;
  for (int64_t taken = 0; request.count == 0 || taken < request.count; ++taken) {
    if (taken > 0) {
      start = std::max(start + interval, std::chrono::steady_clock::now());
    }
    if (!waitUntil(start, stop)) {
      break;
    }
    const QDateTime time = QDateTime::currentDateTimeUtc();
    const SteadyTime began = std::chrono::steady_clock::now();
    // The tick reads the control byte before it measures.
    module.readControlByte();
    const std::optional<Measurement> measurement = module.measure();
    if (!measurement) {
      break;
    }
    const std::chrono::duration<double> sinceFirst = began - first;
    const Reading reading = readingOf(*measurement, time, sinceFirst.count(), request.limits);
    writer->write(reading);
    statistics.add(reading);
    allPassed = allPassed && reading.pass.value_or(true);
    // Each reading reaches the file whole as soon as it is taken.
    if (!output.flush() || output.error() != QFileDevice::NoError) {
      written = false;
      break;
    }
  }
  printText(request.format == ReadingFormat::Text ? stdout : stderr, statisticsText(statistics));
  if (!written) {
    return reportError(
        QStringLiteral("the readings could not be written: %1").arg(output.errorString()));
  }
  return resultStatus(statistics, allPassed);
}

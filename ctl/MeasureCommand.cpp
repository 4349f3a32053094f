// Measuring from the command line: the counters set up as the window's
// Stop/Start box does, then readings as the window's tick takes them, each
// written as soon as it is taken, and the statistics at the end.
#include <QCoreApplication>
#include <QDateTime>
#include <chrono>
#include <cmath>
#include <thread>

#include "CommandLine.h"
#include "CtlCommands.h"
#include "ModuleAnswer.h"
#include "ReadingWriter.h"
#include "StatisticsFormats.h"

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// A stop asked for between readings is seen within this.
constexpr std::chrono::milliseconds kStopLatency{20};

// The log's seconds have three decimals: the run's statistics are taken
// over the same figures as the log's.
double wholeMilliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

// Counts the converter counter may have run round in stand for no
// frequency: the reading is over range.
Reading readingOf(const Measurement& measurement, bool ranRound, const QDateTime& time,
                  double seconds, const Limits& limits) {
  Reading reading;
  reading.time = time;
  reading.seconds = wholeMilliseconds(seconds);
  reading.referenceCount = measurement.referenceCount;
  reading.converterCount = measurement.converterCount;
  const std::optional<ConverterTiming> timing = measurement.trustedTiming();
  if (timing && !ranRound) {
    reading.frequencyHertz = timing->frequencyHertz;
    reading.periodMilliseconds = timing->periodMilliseconds();
    reading.resolutionHertz = timing->resolutionHertz;
  }
  reading.timedOut = measurement.timedOut;
  reading.overRange = measurement.overRange || ranRound;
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

void note(const QString& message) {
  printText(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + message +
                        QLatin1Char('\n'));
}

struct GateChoice {
  int64_t milliseconds = kDefaultGateMilliseconds;
  // The frequency of the first reading, when one was taken to choose by.
  std::optional<double> knownHertz;
};

// A first 55 ms reading to choose the gate by; one that a busy machine held
// open long enough to run the converter counter round is taken again.
std::optional<Measurement> firstReading(Dulo517Module& module) {
  constexpr int kTries = 3;
  std::optional<Measurement> reading;
  for (int tries = 0; tries < kTries; ++tries) {
    reading = module.measure();
    if (!reading || !converterMayHaveRunRound(*reading, kDefaultGateMilliseconds, std::nullopt)) {
      return reading;
    }
  }
  reading->timing.reset();
  return reading;
}

// The gate asked for, or with auto the longest the counters allow at the
// frequency of a first 55 ms reading; a gate longer than that is shortened.
// A gate of 55 ms needs no such reading. Nothing when a stop came first.
std::optional<GateChoice> chooseGate(Dulo517Module& module, const MeasureRequest& request) {
  if (!request.autoGate && request.gateMilliseconds <= kDefaultGateMilliseconds) {
    return GateChoice{request.gateMilliseconds, std::nullopt};
  }
  const std::optional<Measurement> first = firstReading(module);
  if (!first) {
    return std::nullopt;
  }
  const int64_t asked = request.autoGate ? kDefaultGateMilliseconds : request.gateMilliseconds;
  const std::optional<int64_t> longest = longestGateFor(*first);
  if (!longest) {
    note(QStringLiteral("no frequency from a 55 ms reading to choose the gate by; the gate "
                        "stays %1 ms")
             .arg(asked));
    return GateChoice{asked, std::nullopt};
  }
  const double hertz = first->trustedTiming()->frequencyHertz;
  if (request.autoGate) {
    note(QStringLiteral("gate %1 ms, the longest the counters allow at %2 Hz")
             .arg(*longest)
             .arg(hertz, 0, 'f', 1));
    return GateChoice{*longest, hertz};
  }
  if (asked > *longest) {
    note(QStringLiteral("gate shortened from %1 to %2 ms: at %3 Hz a longer gate runs a counter "
                        "round")
             .arg(asked)
             .arg(*longest)
             .arg(hertz, 0, 'f', 1));
    return GateChoice{*longest, hertz};
  }
  return GateChoice{asked, hertz};
}

// How many readings may time out before the run fails.
int64_t allowedTimeouts(const MeasureRequest& request, int64_t readings) {
  if (request.maxTimeouts) {
    return *request.maxTimeouts;
  }
  return request.limits.any() ? 0 : std::max<int64_t>(readings - 1, 0);
}

// "2 of 5 readings failed the limits, 1 timed out (at most 0 may)": what
// made the run fail, or nothing when it passed.
QString failure(const FrequencyStatistics& statistics, const MeasureRequest& request) {
  const int64_t allowed = allowedTimeouts(request, statistics.readings());
  QStringList reasons;
  if (statistics.failed() > 0) {
    reasons << QStringLiteral("%1 of %2 readings failed the limits")
                   .arg(statistics.failed())
                   .arg(statistics.readings());
  }
  if (statistics.timedOut() > allowed) {
    reasons << QStringLiteral("%1 of %2 timed out (at most %3 may)")
                   .arg(statistics.timedOut())
                   .arg(statistics.readings())
                   .arg(allowed);
  }
  if (statistics.frequencies() == 0) {
    reasons << QStringLiteral("no reading gave a frequency");
  }
  return reasons.join(QStringLiteral(", "));
}

// In text after the readings on standard output, unless that is closed; on
// standard error otherwise, so that the data stays clean.
void printStatistics(ReadingFormat format, const FrequencyStatistics& statistics) {
  const QString text = statisticsAs(format, statistics);
  if (format == ReadingFormat::Text && std::ferror(stdout) == 0) {
    printText(stdout, text);
    if (std::ferror(stdout) == 0) {
      return;
    }
  }
  printText(stderr, text);
}

}  // namespace

int runMeasure(Dulo517Module& module, const MeasureRequest& request, OutputStream& output,
               const StopFlags& stop) {
  module.setUpCounters();
  // The tick reads the control byte before it measures: a module that does
  // not answer leaves the log as it was.
  const uint8_t controlByte = module.readControlByte();
  if (!isControlByte(controlByte)) {
    output.abandon();
    return reportError(notAnswering(module.baseAddress(), controlByte) +
                       QStringLiteral("; nothing was measured"));
  }
  const std::optional<GateChoice> gate = chooseGate(module, request);
  if (!gate || !output.start()) {
    output.abandon();
    return gate ? reportError(output.error()) : statusAfterSignals(stop, 0);
  }
  const std::unique_ptr<ReadingWriter> writer =
      makeReadingWriter(request.format, output.device(), request.limits);
  writer->begin();
  FrequencyStatistics statistics;
  std::optional<double> knownHertz = gate->knownHertz;
  bool stretched = false;
  const SteadyTime first = std::chrono::steady_clock::now();
  const std::chrono::milliseconds interval(request.intervalMilliseconds);
  SteadyTime start = first;
  for (int64_t taken = 0; request.count == 0 || taken < request.count; ++taken) {
    if (taken > 0) {
      const SteadyTime now = std::chrono::steady_clock::now();
      if (interval.count() > 0 && now > start + interval && !stretched) {
        stretched = true;
        note(QStringLiteral("a reading takes longer than --interval %1 ms: the readings follow "
                            "one another at once")
                 .arg(request.intervalMilliseconds));
      }
      start = std::max(start + interval, now);
    }
    if (!waitUntil(start, stop)) {
      break;
    }
    // The first reading's control byte was read above.
    if (taken > 0) {
      module.readControlByte();
    }
    const QDateTime time = QDateTime::currentDateTimeUtc();
    const SteadyTime began = std::chrono::steady_clock::now();
    const std::optional<Measurement> measurement = module.measure(gate->milliseconds);
    if (!measurement) {
      break;
    }
    const std::chrono::duration<double> sinceFirst = began - first;
    // A trusted reading's frequency is what the next is judged by.
    const bool ranRound = converterMayHaveRunRound(*measurement, gate->milliseconds, knownHertz);
    const Reading reading =
        readingOf(*measurement, ranRound, time, sinceFirst.count(), request.limits);
    if (reading.frequencyHertz) {
      knownHertz = reading.frequencyHertz;
    }
    writer->write(reading);
    statistics.add(reading);
    // Each reading reaches the file whole as soon as it is taken: the
    // device writes it through at once.
    if (output.failed()) {
      break;
    }
  }
  const bool written = output.finish();
  printStatistics(request.format, statistics);
  if (stop.signal != 0) {
    return statusAfterSignals(stop, 0);
  }
  if (!written) {
    // "log.csv cannot be written: No space left on device"
    return reportError(output.error());
  }
  const QString failed = failure(statistics, request);
  if (!failed.isEmpty()) {
    note(failed);
    return 1;
  }
  return 0;
}

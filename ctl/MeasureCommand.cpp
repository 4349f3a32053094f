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
#include "ReadingFields.h"
#include "ReadingWriter.h"
#include "StatisticsFormats.h"

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// A gate closes on a converter edge: a reading that started right after it
// would wait almost a whole period for the edge that opens its gate, and a
// chosen gate, which ends a little before a whole number of periods, would
// then span one period less.
constexpr std::chrono::milliseconds kSettleAfterClose{5};

// A stop asked for between readings is seen within this.
constexpr std::chrono::milliseconds kStopLatency{20};

// The log's seconds have three decimals: the run's statistics are taken
// over the same figures as the log's.
double wholeMilliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

// Counts whose converter pulses no single number fits stand for no
// frequency: the reading is over range.
Reading readingOf(const Measurement& measurement, std::optional<uint32_t> pulses,
                  const QDateTime& time, double seconds, const MeasureRequest& request) {
  const Limits& limits = request.limits;
  Reading reading;
  reading.time = time;
  reading.seconds = wholeMilliseconds(seconds);
  reading.referenceCount = measurement.referenceCount;
  reading.converterCount = measurement.converterCount;
  const std::optional<ConverterTiming> timing =
      pulses ? timingOfCounts(measurement.referenceCount, *pulses) : std::nullopt;
  if (timing) {
    const ConverterTiming corrected = correctedForReference(*timing, request.referencePpm);
    reading.frequencyHertz = corrected.frequencyHertz;
    reading.periodMilliseconds = corrected.periodMilliseconds;
    reading.resolutionHertz = corrected.resolutionHertz;
  }
  reading.referencePpm = request.referencePpm;
  reading.timedOut = measurement.timedOut;
  reading.overRange = measurement.overRange || (measurement.trustedTiming() && !pulses);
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
  // The frequency of the last trusted reading, which the next is judged by.
  std::optional<double> knownHertz;
};

// A gate that spans exactly one period, without timing out, of any
// converter from 1.53 Hz (one period fits the reference counter) to 1.9 Hz
// (two fit a 55 ms gate and the poll's bound).
constexpr int64_t kSlowProbeGateMilliseconds = 400;

// A 55 ms reading to learn the converter's frequency by; one that a busy
// machine held open long enough to leave the converter counter's runs round
// open is taken again, and one that timed out is taken again on a gate that
// a slow converter closes in time. Nothing when a stop came first.
std::optional<Measurement> probeReading(Dulo517Module& module) {
  constexpr int kTries = 3;
  std::optional<Measurement> reading;
  for (int tries = 0; tries < kTries; ++tries) {
    const bool slow = reading && reading->timedOut;
    reading = module.measure(slow ? kSlowProbeGateMilliseconds : kDefaultGateMilliseconds);
    if (!reading || reading->overRange || converterPulses(*reading, std::nullopt)) {
      return reading;
    }
  }
  reading->timing.reset();
  return reading;
}

// Four significant digits, enough to tell which gate a frequency chose:
// 1.700, 21.70, 102100.
QString hertzText(double hertz) {
  constexpr int kDigits = 4;
  return significantText(hertz, kDigits);
}

// The gate asked for, or with auto the one with the finest resolution at the
// frequency of a first 55 ms reading; a gate the counters do not hold at that
// frequency is shortened. A gate of 55 ms needs no such reading. Nothing when
// a stop came first.
std::optional<GateChoice> chooseGate(Dulo517Module& module, const MeasureRequest& request) {
  if (!request.autoGate && request.gateMilliseconds <= kDefaultGateMilliseconds) {
    return GateChoice{request.gateMilliseconds, std::nullopt};
  }
  const std::optional<Measurement> first = probeReading(module);
  if (!first) {
    return std::nullopt;
  }
  const int64_t asked = request.autoGate ? kDefaultGateMilliseconds : request.gateMilliseconds;
  if (!first->trustedTiming()) {
    note(QStringLiteral("no frequency from a first reading to choose the gate by; the gate "
                        "stays %1 ms")
             .arg(asked));
    return GateChoice{asked, std::nullopt};
  }
  const double hertz = first->trustedTiming()->frequencyHertz;
  const int64_t best = longestGateFor(hertz);
  if (request.autoGate) {
    note(QStringLiteral("gate %1 ms, the finest resolution the counters allow at %2 Hz")
             .arg(best)
             .arg(hertzText(hertz)));
    return GateChoice{best, hertz};
  }
  const GateOpening opening = openingOf(asked, hertz);
  if (!opening.countersHold) {
    note(QStringLiteral("gate shortened from %1 to %2 ms: at %3 Hz a %1 ms gate may stay open "
                        "%4 ms, to the converter's edge after it, which is more than the %5 "
                        "counter holds")
             .arg(asked)
             .arg(best)
             .arg(hertzText(hertz))
             .arg(QString::number(opening.longestSeconds * 1000, 'f', 1))
             .arg(opening.converterCounterFirst ? QStringLiteral("converter")
                                                : QStringLiteral("reference")));
    return GateChoice{best, hertz};
  }
  return GateChoice{asked, hertz};
}

// A reading whose converter counter may have run round more often than the
// last trusted frequency tells is taken again, after a 55 ms reading has
// learnt the frequency anew (auto chooses its gate again by it). Nothing when
// a stop came first.
struct Take {
  Measurement measurement;
  std::optional<uint32_t> pulses;
  QDateTime time;
  std::chrono::steady_clock::time_point began;
};

constexpr int kMostRetakes = 3;

std::optional<Take> takeReading(Dulo517Module& module, const MeasureRequest& request,
                                GateChoice& gate, int64_t& retaken) {
  for (int retakes = 0;; ++retakes) {
    Take take{{}, std::nullopt, QDateTime::currentDateTimeUtc(), std::chrono::steady_clock::now()};
    const std::optional<Measurement> measurement = module.measure(gate.milliseconds);
    if (!measurement) {
      return std::nullopt;
    }
    take.measurement = *measurement;
    take.pulses = converterPulses(*measurement, gate.knownHertz);
    if (take.pulses || !measurement->trustedTiming() || retakes == kMostRetakes) {
      return take;
    }
    ++retaken;
    const std::optional<Measurement> probe = probeReading(module);
    if (!probe) {
      return std::nullopt;
    }
    if (probe->trustedTiming()) {
      gate.knownHertz = probe->trustedTiming()->frequencyHertz;
      if (request.autoGate) {
        gate.milliseconds = longestGateFor(*gate.knownHertz);
      }
    }
  }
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
  const std::optional<GateChoice> chosen = chooseGate(module, request);
  // A stop during the first reading, which no row comes of, leaves an
  // existing log as it was.
  if (!chosen || stop.finish || !output.start()) {
    output.abandon();
    return chosen && !stop.finish ? reportError(output.error()) : statusAfterSignals(stop, 0);
  }
  const std::unique_ptr<ReadingWriter> writer =
      makeReadingWriter(request.format, output.device(), request.limits);
  writer->begin();
  FrequencyStatistics statistics;
  GateChoice gate = *chosen;
  int64_t retaken = 0;
  bool stretched = false;
  const SteadyTime first = std::chrono::steady_clock::now() + kSettleAfterClose;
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
      start = std::max(start + interval, now + kSettleAfterClose);
    }
    if (!waitUntil(start, stop)) {
      break;
    }
    // The first reading's control byte was read above.
    if (taken > 0) {
      module.readControlByte();
    }
    const std::optional<Take> take = takeReading(module, request, gate, retaken);
    if (!take) {
      break;
    }
    const std::chrono::duration<double> sinceFirst = take->began - first;
    const Reading reading =
        readingOf(take->measurement, take->pulses, take->time, sinceFirst.count(), request);
    if (reading.frequencyHertz) {
      gate.knownHertz = reading.frequencyHertz;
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
  if (retaken > 0) {
    note(QStringLiteral("%1 readings taken again: the converter counter may have run round more "
                        "often than the last frequency tells")
             .arg(retaken));
  }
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

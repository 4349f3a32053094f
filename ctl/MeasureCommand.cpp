// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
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
  // How long past its wait this machine holds a gate, learnt from every
  // reading of the run.
  GateHold hold;
};

// A reading on a gate, which teaches the hold.
std::optional<Measurement> measureOn(Dulo517Module& module, int64_t gateMilliseconds,
                                     GateHold& hold) {
  std::optional<Measurement> reading = module.measure(gateMilliseconds);
  if (reading) {
    hold.learn(*reading, gateMilliseconds);
  }
  return reading;
}

// A gate that spans exactly one period, without timing out, of any
// converter from 1.53 Hz (one period fits the reference counter) to 1.9 Hz
// (two fit a 55 ms gate and the poll's bound).
constexpr int64_t kSlowProbeGateMilliseconds = 400;

// A 55 ms reading to learn the converter's frequency by; one that a busy
// machine held open long enough to leave the converter counter's runs round
// open is taken again, and one that timed out is taken again on a gate that
// a slow converter closes in time. Nothing when a stop came first.
std::optional<Measurement> probeReading(Dulo517Module& module, GateHold& hold) {
  constexpr int kTries = 3;
  std::optional<Measurement> reading;
  for (int tries = 0; tries < kTries; ++tries) {
    const bool slow = reading && reading->timedOut;
    reading = measureOn(module, slow ? kSlowProbeGateMilliseconds : kDefaultGateMilliseconds, hold);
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

QString tenthsOfMilliseconds(double seconds) { return QString::number(seconds * 1000, 'f', 1); }

// The gate asked for, or with auto the one with the finest resolution at the
// frequency of a first 55 ms reading; a gate the counters do not hold at that
// frequency, with this machine's hold past the wait, is shortened. A gate of
// 55 ms needs no such reading. Nothing when a stop came first.
std::optional<GateChoice> chooseGate(Dulo517Module& module, const MeasureRequest& request) {
  GateChoice choice{request.gateMilliseconds, std::nullopt, {}};
  if (!request.autoGate && request.gateMilliseconds <= kDefaultGateMilliseconds) {
    return choice;
  }
  const std::optional<Measurement> first = probeReading(module, choice.hold);
  if (!first) {
    return std::nullopt;
  }
  const int64_t asked = request.autoGate ? kDefaultGateMilliseconds : request.gateMilliseconds;
  choice.milliseconds = asked;
  if (!first->trustedTiming()) {
    note(QStringLiteral("no frequency from a first reading to choose the gate by; the gate "
                        "stays %1 ms")
             .arg(asked));
    return choice;
  }
  const double hertz = first->trustedTiming()->frequencyHertz;
  const double hold = choice.hold.seconds();
  const int64_t best = longestGateFor(hertz, hold);
  choice.knownHertz = hertz;
  if (request.autoGate) {
    note(QStringLiteral("gate %1 ms, the finest resolution the counters allow at %2 Hz with "
                        "%3 ms for this machine holding a gate past its wait")
             .arg(best)
             .arg(hertzText(hertz))
             .arg(tenthsOfMilliseconds(hold)));
    choice.milliseconds = best;
    return choice;
  }
  const GateOpening opening = openingOf(asked, hertz, hold);
  if (!opening.countersHold) {
    // "gate shortened from 311 to 62 ms: at 1000000 Hz a 311 ms gate may stay
    // open 314.0 ms, ..., longer than the converter counter's 65,535 counts
    // last (65.5 ms)"
    note(QStringLiteral("gate shortened from %1 to %2 ms: at %3 Hz a %1 ms gate may stay open "
                        "%4 ms (this machine holds a gate up to %5 ms past its wait, and the "
                        "gate closes on the converter's next edge), longer than the %6 "
                        "counter's 65,535 counts last (%7 ms)")
             .arg(asked)
             .arg(best)
             .arg(hertzText(hertz))
             .arg(tenthsOfMilliseconds(opening.longestSeconds))
             .arg(tenthsOfMilliseconds(hold))
             .arg(opening.converterCounterFirst ? QStringLiteral("converter")
                                                : QStringLiteral("reference"))
             .arg(tenthsOfMilliseconds(counterSpanSeconds(hertz))));
    choice.milliseconds = best;
  }
  return choice;
}

// A reading that may have run a counter round is taken again, after a 55 ms
// reading has learnt the frequency anew. Auto chooses its gate before every
// reading by the last frequency and the hold the run has seen. Nothing when
// a stop came first.
struct Take {
  Measurement measurement;
  std::optional<uint32_t> pulses;
  QDateTime time;
  std::chrono::steady_clock::time_point began;
};

constexpr int kMostRetakes = 3;

// Held past the hold its gate was chosen with, a reading may have run a
// counter round: the converter counter's pulses are then one number only by
// a guess from the last frequency, or none; the reference counter's over
// range is the machine's doing, not a converter below the range, when the
// gate was held past the hold.
bool mayHaveRunRound(const Take& take, int64_t gateMilliseconds, double holdSeconds) {
  const Measurement& measurement = take.measurement;
  if (measurement.trustedTiming()) {
    return !take.pulses || *take.pulses != measurement.converterCount;
  }
  return measurement.overRange && heldPastWaitSeconds(measurement, gateMilliseconds) > holdSeconds;
}

std::optional<Take> takeReading(Dulo517Module& module, const MeasureRequest& request,
                                GateChoice& gate, int64_t& retaken) {
  for (int retakes = 0;; ++retakes) {
    if (request.autoGate && gate.knownHertz) {
      gate.milliseconds = longestGateFor(*gate.knownHertz, gate.hold.seconds());
    }
    const double hold = gate.hold.seconds();
    Take take{{}, std::nullopt, QDateTime::currentDateTimeUtc(), std::chrono::steady_clock::now()};
    const std::optional<Measurement> measurement = measureOn(module, gate.milliseconds, gate.hold);
    if (!measurement) {
      return std::nullopt;
    }
    take.measurement = *measurement;
    take.pulses = converterPulses(*measurement, gate.knownHertz);
    if (!mayHaveRunRound(take, gate.milliseconds, hold) || retakes == kMostRetakes) {
      return take;
    }
    ++retaken;
    const std::optional<Measurement> probe = probeReading(module, gate.hold);
    if (!probe) {
      return std::nullopt;
    }
    if (probe->trustedTiming()) {
      gate.knownHertz = probe->trustedTiming()->frequencyHertz;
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
  statistics.addTakenAgain(retaken);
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

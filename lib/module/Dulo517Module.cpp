// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dulo517Module.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "NumberText.h"
#include "RegisterCycles.h"
#include "RegisterMap.h"

using namespace dulo517;

namespace {

// The reference counter counts 100 times a millisecond and runs round after
// 65536 counts. The gate opens after the offset-1 read and has closed when
// the poll sees 40, so the clock bounds how long it was open; two
// milliseconds cover the clock's whole-millisecond steps and the read cycle
// before the first clock reading. Counts that ran round once would need the
// gate open 655.36 ms longer than they say: if the clock allows that, the
// counts are not trusted.
constexpr int64_t kReferenceCountsPerMillisecond = 100;
constexpr int64_t kReferenceCounterSpan = 65536;
constexpr int64_t kClockSlackMilliseconds = 2;

bool mayHaveRunRound(uint16_t referenceCount, int64_t gateBoundMilliseconds) {
  return (gateBoundMilliseconds + kClockSlackMilliseconds) * kReferenceCountsPerMillisecond >=
         referenceCount + kReferenceCounterSpan;
}

// A chosen gate reaches at most this share of a counter's 65,535 counts:
// room for the converter to rise a little between the reading the gate was
// chosen by and the next.
constexpr double kChosenGateShare = 0.995;
// A chosen gate's wait and hold end strictly before the edge a whole number
// of periods ends on: reaching it, the gate would close on the next.
constexpr double kStrictlyBeforeMilliseconds = 1e-6;
// The holds GateHold keeps, and the share of them its figure covers.
constexpr size_t kRecentHolds = 20;
constexpr size_t kHoldPercentile = 90;
// A whole number, not 1 / kReferenceCountSeconds, which a double holds only
// nearly.
constexpr double kReferenceCountsPerSecond = 100'000;
constexpr double kMillisecondsPerSecond = 1000;

// The address search probes every address but 255.
constexpr int kLastProbedAddress = 254;
constexpr qsizetype kMessageLength = 100;

}  // namespace

Dulo517Module::Dulo517Module(uint8_t baseAddress, MillisecondClock clock, MeasurementPacing pacing,
                             const std::atomic<bool>* stop)
    : m_baseAddress(baseAddress),
      m_clock(std::move(clock)),
      m_pacing(std::move(pacing)),
      m_stop(stop) {}

void Dulo517Module::writeRegister(uint8_t offset, uint8_t value) {
  writeRegisterCycle(static_cast<uint8_t>(m_baseAddress + offset), value);
}

uint8_t Dulo517Module::readRegister(uint8_t offset) {
  return readRegisterCycle(static_cast<uint8_t>(m_baseAddress + offset));
}

void Dulo517Module::writeMode(uint8_t modeByte) { writeRegister(kWorkingModeOffset, modeByte); }

void Dulo517Module::writeDac(uint16_t code) {
  writeRegister(kDacHighOffset, static_cast<uint8_t>(code >> 8));
  writeRegister(kDacLowOffset, static_cast<uint8_t>(code & 0xFF));
}

uint8_t Dulo517Module::readControlByte() { return readRegister(kControlByteOffset); }

// Counters 1 and 0 start from 65535 and count down through the measuring
// gate; counter 2 makes their 10 us reference clock from the oscillator.
void Dulo517Module::setUpCounters() {
  writeRegister(kCounterControlOffset, kReferenceCounterMode);
  writeRegister(kReferenceCounterOffset, kFullCount & 0xFF);
  writeRegister(kReferenceCounterOffset, kFullCount >> 8);
  writeRegister(kCounterControlOffset, kDividerCounterMode);
  writeRegister(kDividerCounterOffset, kDividerCount & 0xFF);
  writeRegister(kDividerCounterOffset, kDividerCount >> 8);
  writeRegister(kCounterControlOffset, kConverterCounterMode);
  writeRegister(kConverterCounterOffset, kFullCount & 0xFF);
  writeRegister(kConverterCounterOffset, kFullCount >> 8);
  readRegister(kStartMeasurementOffset);
}

std::optional<Measurement> Dulo517Module::measure(int64_t gateMilliseconds) {
  readRegister(kStartMeasurementOffset);
  const int64_t opened = m_clock();
  const std::optional<int64_t> waited = waitSince(
      opened, std::clamp(gateMilliseconds, kShortestGateMilliseconds, kLongestGateMilliseconds));
  if (!waited) {
    return std::nullopt;
  }
  readRegister(kStopMeasurementOffset);
  const std::optional<Poll> poll = pollUntilIdle();
  if (!poll) {
    return std::nullopt;
  }

  Measurement result;
  result.referenceCount = kFullCount - readCounter(kReferenceCounterOffset);
  result.converterCount = kFullCount - readCounter(kConverterCounterOffset);
  result.timedOut = !poll->closed;
  result.waitMilliseconds = *waited;
  result.pollMilliseconds = poll->end - poll->start;
  result.overRange = poll->closed && mayHaveRunRound(result.referenceCount, poll->end - opened);
  if (!result.overRange) {
    result.timing = timingOfCounts(result.referenceCount, result.converterCount);
  }
  return result;
}

std::vector<uint8_t> Dulo517Module::findAddresses(bool measuring) {
  std::vector<uint8_t> found = findModuleAddresses();
  if (measuring) {
    setUpCounters();
  }
  return found;
}

// Low byte, then high byte: the chip hands them out in that order.
uint16_t Dulo517Module::readCounter(uint8_t offset) {
  const uint8_t low = readRegister(offset);
  const uint8_t high = readRegister(offset);
  return static_cast<uint16_t>(high * 256 + low);
}

bool Dulo517Module::stopRequested() const {
  return m_stop != nullptr && m_stop->load(std::memory_order_relaxed);
}

// The elapsed milliseconds when the wait ended.
std::optional<int64_t> Dulo517Module::waitSince(int64_t start, int64_t milliseconds) {
  for (;;) {
    const int64_t elapsed = m_clock() - start;
    if (elapsed >= milliseconds) {
      return elapsed;
    }
    m_pacing.gate(milliseconds - elapsed);
    if (stopRequested()) {
      return std::nullopt;
    }
  }
}

// The control byte reads 40 again once the module has closed the gate. A
// module that never does is read anyway after the bound.
std::optional<Dulo517Module::Poll> Dulo517Module::pollUntilIdle() {
  Poll poll;
  poll.start = m_clock();
  for (;;) {
    poll.closed = readControlByte() == kControlByteIdle;
    poll.end = m_clock();
    if (poll.closed || poll.end - poll.start >= kCloseBoundMilliseconds) {
      return poll;
    }
    m_pacing.poll();
    if (stopRequested()) {
      return std::nullopt;
    }
  }
}

std::optional<ConverterTiming> Measurement::trustedTiming() const {
  if (timedOut || overRange) {
    return std::nullopt;
  }
  return timing;
}

// Each a single division of whole numbers, which doubles hold exactly here:
// the result is the correctly rounded ratio, exact when the ratio is.
std::optional<ConverterTiming> timingOfCounts(uint16_t referenceCount, uint32_t converterPulses) {
  if (referenceCount == 0 || converterPulses == 0) {
    return std::nullopt;
  }
  const double reference = referenceCount;
  const double converter = converterPulses;
  ConverterTiming timing;
  timing.frequencyHertz = converter * kReferenceCountsPerSecond / reference;
  timing.periodMilliseconds =
      reference / (converter * kReferenceCountsPerSecond / kMillisecondsPerSecond);
  timing.resolutionHertz = converter * kReferenceCountsPerSecond / (reference * reference);
  return timing;
}

ConverterTiming correctedForReference(const ConverterTiming& timing, double referencePpm) {
  constexpr double kPerMillion = 1e-6;
  const double factor = 1 + referencePpm * kPerMillion;
  return {timing.periodMilliseconds / factor, timing.frequencyHertz * factor,
          timing.resolutionHertz * factor};
}

double slowestMeasurableHertz(int64_t gateMilliseconds) {
  const double twoPeriods = static_cast<double>(gateMilliseconds + kCloseBoundMilliseconds);
  const double referenceSpan = (kReferenceCounterSpan - 1) * kReferenceCountSeconds;
  return 1 / std::min(twoPeriods / 2 / kMillisecondsPerSecond, referenceSpan);
}

double highestMeasurableHertz(int64_t gateMilliseconds) {
  const double gateSeconds = static_cast<double>(gateMilliseconds) / kMillisecondsPerSecond;
  return std::min(kHighestConverterHertz,
                  static_cast<double>(kReferenceCounterSpan - 2) / gateSeconds);
}

double heldPastWaitSeconds(const Measurement& reading, int64_t gateMilliseconds) {
  const double wait = static_cast<double>(std::clamp(gateMilliseconds, kShortestGateMilliseconds,
                                                     kLongestGateMilliseconds)) /
                      kMillisecondsPerSecond;
  double held = static_cast<double>(reading.waitMilliseconds) / kMillisecondsPerSecond - wait;
  // The clock does not see a hold between its last reading and the closing
  // register read; the reference count does, to within the converter period
  // the gate may have waited for its edges.
  if (const std::optional<ConverterTiming> timing = reading.trustedTiming()) {
    const double open = reading.referenceCount * kReferenceCountSeconds;
    held = std::max(held, open - wait - timing->periodMilliseconds / kMillisecondsPerSecond);
  }
  return std::max(0.0, held);
}

void GateHold::learn(const Measurement& reading, int64_t gateMilliseconds) {
  if (m_recentSeconds.size() == kRecentHolds) {
    m_recentSeconds.erase(m_recentSeconds.begin());
  }
  m_recentSeconds.push_back(heldPastWaitSeconds(reading, gateMilliseconds));
}

double GateHold::seconds() const {
  if (m_recentSeconds.empty()) {
    return kLeastHoldSeconds;
  }
  std::vector<double> sorted = m_recentSeconds;
  std::ranges::sort(sorted);
  // The rank that covers the percentile, rounded up.
  const size_t rank = (sorted.size() * kHoldPercentile + 99) / 100;
  return std::clamp(sorted[rank - 1], kLeastHoldSeconds, kMostHoldSeconds);
}

double counterSpanSeconds(double hertz) {
  return kFullCount / std::max(hertz, kReferenceCountsPerSecond);
}

std::optional<int64_t> longestGateFor(const Measurement& reading, double holdSeconds) {
  const std::optional<ConverterTiming> timing = reading.trustedTiming();
  if (!timing) {
    return std::nullopt;
  }
  return longestGateFor(timing->frequencyHertz, holdSeconds);
}

// As many whole periods as fit the counter that fills first, less the room
// for a rise; the wait ends the hold before the last of them. A gate shorter
// than a period spans exactly one.
int64_t longestGateFor(double hertz, double holdSeconds) {
  const double period = 1 / hertz;
  const double periods =
      std::max(1.0, std::floor(kChosenGateShare * counterSpanSeconds(hertz) / period));
  const double gate = std::floor((periods * period - holdSeconds) * kMillisecondsPerSecond -
                                 kStrictlyBeforeMilliseconds);
  return static_cast<int64_t>(std::clamp(gate, static_cast<double>(kShortestGateMilliseconds),
                                         static_cast<double>(kLongestGateMilliseconds)));
}

GateOpening openingOf(int64_t gateMilliseconds, double hertz, double holdSeconds) {
  const double period = 1 / hertz;
  const double held = static_cast<double>(gateMilliseconds) / kMillisecondsPerSecond + holdSeconds;
  GateOpening opening;
  opening.longestSeconds = (std::floor(held / period) + 1) * period;
  opening.converterCounterFirst = hertz > kReferenceCountsPerSecond;
  // A gate that closes within its first period spans exactly one, whatever
  // the converter does: no room for a rise is needed.
  const double share = held < period ? 1.0 : kChosenGateShare;
  opening.countersHold = opening.longestSeconds <= share * counterSpanSeconds(hertz);
  return opening;
}

std::optional<uint32_t> converterPulses(const Measurement& reading,
                                        std::optional<double> knownHertz) {
  if (!reading.trustedTiming()) {
    return std::nullopt;
  }
  // The reference count may be one short of the time the gate was open.
  const double openSeconds = (reading.referenceCount + 1) * kReferenceCountSeconds;
  const double mostPulses = openSeconds * kHighestConverterHertz + 1;
  std::vector<uint32_t> possible;
  for (uint32_t pulses = reading.converterCount; pulses <= mostPulses; pulses += kFullCount) {
    possible.push_back(pulses);
  }
  if (possible.size() > 1 && knownHertz) {
    std::erase_if(possible, [&](uint32_t pulses) {
      const double hertz = timingOfCounts(reading.referenceCount, pulses)->frequencyHertz;
      return std::abs(hertz - *knownHertz) > kLargestStepBetweenReadings * *knownHertz;
    });
  } else if (possible.size() > 1) {
    // The gate opened on the first converter edge after the start and closed
    // on the first after its wait: without a late wake-up, its open time is
    // the wait's to within one period at the frequency the pulses give. A
    // wake-up late enough to pass for a slow converter's period is not
    // excluded, so this serves only where no frequency is known yet.
    const double waitSeconds =
        static_cast<double>(reading.waitMilliseconds) / kMillisecondsPerSecond;
    const double slackSeconds =
        static_cast<double>(kClockSlackMilliseconds) / kMillisecondsPerSecond;
    std::erase_if(possible, [&](uint32_t pulses) {
      return std::abs(openSeconds - waitSeconds) > openSeconds / pulses + slackSeconds;
    });
  }
  if (possible.size() != 1) {
    return std::nullopt;
  }
  return possible.front();
}

std::optional<uint8_t> moduleAddressFromText(QStringView text) {
  const FieldNumber number = parseFieldNumber(text);
  if (!number.ok) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(number.value);
}

uint16_t dacCode(int32_t number) {
  return static_cast<uint16_t>(std::clamp(number, 0, kDacMaximum));
}

int32_t dacMillivolts(uint16_t code) { return code - kDacZeroVolt; }

std::vector<uint8_t> findModuleAddresses() {
  std::vector<uint8_t> found;
  for (int address = 0; address <= kLastProbedAddress; ++address) {
    const uint8_t value = readRegisterCycle(static_cast<uint8_t>(address));
    if (value >= kControlByteLowest && value <= kControlByteHighest) {
      found.push_back(static_cast<uint8_t>(address));
    }
  }
  return found;
}

QString addressSearchMessage(const std::vector<uint8_t>& addresses) {
  if (addresses.empty()) {
    return QStringLiteral("DULO-517: module not found");
  }
  QString message = QStringLiteral("DULO-517: address: ");
  for (uint8_t address : addresses) {
    message += integerText(address) + QLatin1Char(' ');
  }
  return message.left(kMessageLength);
}

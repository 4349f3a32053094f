// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the tester does with a DULO-517 on the bus, with no window: its
// outputs, its control byte, the frequency measurement and the address
// search. Every operation is made of whole register cycles, so every front
// end drives the module the same way.
#pragma once

#include <QString>
#include <QStringView>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "MeasurementPacing.h"
#include "MillisecondClock.h"

// The gate a measurement holds open unless told otherwise: the window's.
inline constexpr int64_t kDefaultGateMilliseconds = 55;
// The reference counter holds 65,535 counts of 10 us: a gate longer than this
// would run it round even before the converter's closing edge.
inline constexpr int64_t kShortestGateMilliseconds = 1;
inline constexpr int64_t kLongestGateMilliseconds = 655;
// How long the poll waits, after the gate's own wait, for the module to
// close the gate.
inline constexpr int64_t kCloseBoundMilliseconds = 1000;
// The converter's range: above it a 55 ms gate runs the converter counter
// round.
inline constexpr double kHighestConverterHertz = 1'000'000;
// The fastest reading any gate counts: one converter pulse more than that
// range gives, in a gate that a whole-millisecond clock closed after a single
// reference count of 10 us.
inline constexpr double kHighestReadingHertz = kHighestConverterHertz + 100'000;

struct ConverterTiming {
  // Worked out in ms from the counts, not scaled from seconds, so that
  // 81 counts of one period are 0.81 ms rather than 0.8099999999999999.
  double periodMilliseconds = 0;
  double frequencyHertz = 0;
  // What one reference count more or less would change the frequency by:
  // the finest step this reading can tell.
  double resolutionHertz = 0;

  double frequencyKilohertz() const { return frequencyHertz / 1000; }
};

struct Measurement {
  // Reference counts of 10 us, and converter pulses, while the gate was open.
  uint16_t referenceCount = 0;
  uint16_t converterCount = 0;
  // Only when both counts are non-zero and the reading is not over range.
  // A reading that timed out has one from the counts read after the bound,
  // which the window shows; see trustedTiming().
  std::optional<ConverterTiming> timing;
  // The module did not close the gate within the poll's bound; the counts
  // were read all the same.
  bool timedOut = false;
  // The gate was open long enough for the reference counter to run round
  // (one converter period past 655.35 ms, below about 1.53 Hz): the counts
  // cannot be trusted.
  bool overRange = false;
  // From the offset-1 read to the end of the gate's wait, and from the
  // poll's first read to its last, in whole milliseconds.
  int64_t waitMilliseconds = 0;
  int64_t pollMilliseconds = 0;

  // The timing a verdict may stand on: none when the gate did not close at a
  // converter edge (timed out) or the counts ran over range, whatever the
  // counts give.
  std::optional<ConverterTiming> trustedTiming() const;
};

class Dulo517Module {
 public:
  // A stop flag, when given, is looked at between whole register cycles of
  // a measurement's waits, so that a stopped measurement never leaves the
  // bus inside a cycle. It must outlive the object.
  Dulo517Module(uint8_t baseAddress, MillisecondClock clock,
                MeasurementPacing pacing = busyPacing(), const std::atomic<bool>* stop = nullptr);

  uint8_t baseAddress() const { return m_baseAddress; }

  void writeRegister(uint8_t offset, uint8_t value);
  uint8_t readRegister(uint8_t offset);

  // Bits 0 to 3: D0 WE-RE, D1 AE, D2 4.7M/1M, D3 100 nF.
  void writeMode(uint8_t modeByte);
  // Code 0 to 4095: the high four bits first, then the low byte.
  void writeDac(uint16_t code);
  uint8_t readControlByte();

  // Programs the three counters and reads offset 1 once, as the module
  // expects before its first measurement.
  void setUpCounters();

  // Opens the measuring gate for at least gateMilliseconds (1 to 655), waits
  // up to kCloseBoundMilliseconds more for the module to close it, and reads
  // both counters whatever happened. The bound counts from the gate's end, so
  // the whole wait grows with the gate: the gate plus the bound must hold two
  // converter periods (see slowestMeasurableHertz). Keeps the caller's thread
  // for the whole time. Nothing when a stop was asked for before the
  // counters were read.
  std::optional<Measurement> measure(int64_t gateMilliseconds = kDefaultGateMilliseconds);

  // The address search (see findModuleAddresses). It leaves the counters
  // unsettled, so while measurements run they are set up again after it.
  std::vector<uint8_t> findAddresses(bool measuring);

 private:
  struct Poll {
    bool closed = false;
    int64_t start = 0;
    int64_t end = 0;
  };

  uint16_t readCounter(uint8_t offset);
  bool stopRequested() const;
  std::optional<int64_t> waitSince(int64_t start, int64_t milliseconds);
  std::optional<Poll> pollUntilIdle();

  uint8_t m_baseAddress;
  MillisecondClock m_clock;
  MeasurementPacing m_pacing;
  const std::atomic<bool>* m_stop;
};

// The timing that whole counts stand for, worked out from their ratio so that
// a whole number of hertz comes out exact (110 periods in 5500 counts are
// 2000 Hz, not 1999.9999999999998). Nothing when either count is zero.
// The converter's pulses may number more than its counter holds (see
// converterPulses).
std::optional<ConverterTiming> timingOfCounts(uint16_t referenceCount, uint32_t converterPulses);

// The timing corrected for a reference that runs fast by referencePpm parts
// per million: its 10 us counts are that much shorter, and every frequency
// that much higher.
ConverterTiming correctedForReference(const ConverterTiming& timing, double referencePpm);

// The lowest frequency a gate reads: the gate opens on a converter edge and
// closes on the first edge after its wait, so two periods must fit the gate
// plus the poll's bound, and one period the reference counter's 655.35 ms.
// About 1.9 Hz at 55 ms, 1.53 Hz from a gate of 311 ms.
double slowestMeasurableHertz(int64_t gateMilliseconds);
// The highest frequency a gate reads: the converter counter holds 65,535
// periods of the gate and the one period it may stay open past its wait, and
// the converter goes no higher than kHighestConverterHertz. 1 MHz up to a
// gate of 65 ms, about 100 kHz at 655 ms.
double highestMeasurableHertz(int64_t gateMilliseconds);

// How long past its wait this machine holds a gate open: the gate is closed
// by a register read from user space, which a late wake-up or a busy
// processor holds back. A chosen gate leaves this much room before a counter
// runs round. At least 3 ms (the clock's whole milliseconds and the read
// cycles); at most 10 ms, which at 1 MHz still leaves the 55 ms a plain gate
// has: a reading held longer than that is taken again rather than every gate
// shortened for it.
inline constexpr double kLeastHoldSeconds = 0.003;
inline constexpr double kMostHoldSeconds = 0.010;

// How long past the wait a reading's gate stayed open, at least: by the
// clock, and by the reference count less the converter period the gate may
// have waited for its closing edge. Zero when it closed in time.
double heldPastWaitSeconds(const Measurement& reading, int64_t gateMilliseconds);

// The hold this machine has shown over its recent readings: the 90th
// percentile of the last twenty (the largest of up to nine), so that an
// outlier or two do not shorten every later gate.
class GateHold {
 public:
  void learn(const Measurement& reading, int64_t gateMilliseconds);
  // From kLeastHoldSeconds to kMostHoldSeconds; the least before any reading.
  double seconds() const;

 private:
  std::vector<double> m_recentSeconds;
};

// The gate from 1 to 655 ms that gives the finest resolution at the frequency
// a reading gave, such that neither counter runs round however the gate
// falls on the converter's edges: its wait, the machine's hold past it
// (holdSeconds) and the converter edge after that stay within the counters'
// 65,535 counts, less a little room for the frequency to rise. The gate
// closes on a converter edge, so the counts span whole periods: the wait
// ends the hold before the edge a whole number of periods would end on (one
// period below about 3 Hz). Nothing when the reading has no frequency.
std::optional<int64_t> longestGateFor(const Measurement& reading,
                                      double holdSeconds = kLeastHoldSeconds);
int64_t longestGateFor(double hertz, double holdSeconds = kLeastHoldSeconds);

// How long a gate may stay open at a frequency: its wait, the machine's hold
// past it, and on to the first converter edge after that, whole periods from
// the edge that opened it.
struct GateOpening {
  double longestSeconds = 0;
  // Above 100 kHz the converter counter fills before the reference counter.
  bool converterCounterFirst = false;
  // Both counters stay below their 65,535 counts with the room chosen gates
  // keep for the frequency to rise.
  bool countersHold = false;
};
GateOpening openingOf(int64_t gateMilliseconds, double hertz,
                      double holdSeconds = kLeastHoldSeconds);

// How long the counter that fills first at a frequency takes to count its
// 65,535: 655.35 ms up to 100 kHz, 65.5 ms at 1 MHz.
double counterSpanSeconds(double hertz);

// How far a converter may move from one reading to the next for
// converterPulses to follow it: a tenth of its frequency.
inline constexpr double kLargestStepBetweenReadings = 0.1;

// The converter pulses a reading stands for: its 16-bit count plus 65,535 for
// each time the counter ran round, which the counts alone cannot tell. The
// gate's open time (the reference count) bounds how many pulses a converter
// within its range can give in it. Where that leaves more than one number,
// the frequency of the run's last trusted reading (knownHertz) keeps those
// within kLargestStepBetweenReadings of it; without one, those whose period
// the gate's open time past its wait allows. Nothing unless exactly one
// number is left, or when the reading has no trusted timing: such a reading
// stands for no frequency.
std::optional<uint32_t> converterPulses(const Measurement& reading,
                                        std::optional<double> knownHertz);

// The base address an address field's text stands for: the low 8 bits of a
// number in any form the field takes (300 is 44, -1 is 255); nothing for a
// text that is no number.
std::optional<uint8_t> moduleAddressFromText(QStringView text);

// The DAC code a field's number stands for: clamped to 0 to 4095.
uint16_t dacCode(int32_t number);
// The DAC's output for a code: -2048 mV to 2047 mV.
int32_t dacMillivolts(uint16_t code);

// Reads register 0 of every address from 0 to 254 and gives those whose byte
// looks like a control byte (40 to 43), in ascending order.
std::vector<uint8_t> findModuleAddresses();

// "DULO-517: module not found", or "DULO-517: address: " and each address
// followed by a blank; at most 100 characters.
QString addressSearchMessage(const std::vector<uint8_t>& addresses);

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

struct ConverterTiming {
  double periodSeconds = 0;
  double frequencyHertz = 0;

  double periodMilliseconds() const { return periodSeconds * 1000; }
  double frequencyKilohertz() const { return frequencyHertz / 1000; }
};

struct Measurement {
  // Reference counts of 10 us, and converter pulses, while the gate was open.
  uint16_t referenceCount = 0;
  uint16_t converterCount = 0;
  // Only when both counts are non-zero and the reading is not over range.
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

  // Opens the measuring gate for at least 55 ms, waits up to 1000 ms for the
  // module to close it, and reads both counters whatever happened. Keeps the
  // caller's thread for the whole time. Nothing when a stop was asked for
  // before the counters were read.
  std::optional<Measurement> measure();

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

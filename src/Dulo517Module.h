// What the tester does with a DULO-517 on the bus, with no window: its
// outputs, its control byte, the frequency measurement and the address
// search. Every operation is made of whole register cycles, so every front
// end drives the module the same way.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "MillisecondClock.h"

struct ConverterTiming {
  double periodSeconds = 0;
  double frequencyHertz = 0;
};

struct Measurement {
  // Reference counts of 10 us, and converter pulses, while the gate was open.
  uint16_t referenceCount = 0;
  uint16_t converterCount = 0;
  // Only when both counts are non-zero.
  std::optional<ConverterTiming> timing;
};

class Dulo517Module {
 public:
  // The clock must outlive the object.
  Dulo517Module(uint8_t baseAddress, const MillisecondClock& clock);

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
  // module to close it, and reads both counters whatever happened. Busy: it
  // keeps the caller's thread for the whole time.
  Measurement measure();

 private:
  uint16_t readCounter(uint8_t offset);
  void waitSince(int64_t start, int64_t milliseconds);
  void pollUntilIdle();

  uint8_t m_baseAddress;
  const MillisecondClock& m_clock;
};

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

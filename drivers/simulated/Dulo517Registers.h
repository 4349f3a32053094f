// The DULO-517's registers: eight consecutive register addresses from its
// base address, wrapping past 255.
//
// Offset 0 writes the DAC's low byte and reads the control byte; offset 1
// writes the DAC's high four bits; offset 2 holds the working-mode byte.
// Offsets 4 to 7 belong to the counter chip.
#pragma once

#include <cstdint>
#include <optional>

class Dulo517Registers {
 public:
  static constexpr uint8_t kDefaultBaseAddress = 240;
  // The control byte of a module with no measurement in progress.
  static constexpr uint8_t kControlIdle = 40;
  static constexpr int kDacZeroCode = 2048;

  void write(uint8_t address, uint8_t value);
  // The byte the module drives for that address; none for addresses it does
  // not decode.
  std::optional<uint8_t> read(uint8_t address);

  uint8_t baseAddress() const { return m_baseAddress; }
  void setBaseAddress(uint8_t address) { m_baseAddress = address; }

  uint8_t modeByte() const { return m_modeByte; }
  // 0 to 4095.
  uint16_t dacCode() const;
  // The DAC's output: -2048 mV at code 0, 0 mV at code 2048.
  int dacMillivolts() const { return dacCode() - kDacZeroCode; }

 private:
  std::optional<uint8_t> offsetOf(uint8_t address) const;

  uint8_t m_baseAddress = kDefaultBaseAddress;
  uint8_t m_dacLow = 0;
  uint8_t m_dacHigh = 0;
  uint8_t m_modeByte = 0;
};

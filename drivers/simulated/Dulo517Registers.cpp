#include "Dulo517Registers.h"

namespace {
constexpr uint8_t kRegisterCount = 8;
constexpr uint8_t kDacLow = 0;
constexpr uint8_t kDacHigh = 1;
constexpr uint8_t kWorkingMode = 2;
constexpr uint8_t kControl = 0;
}  // namespace

std::optional<uint8_t> Dulo517Registers::offsetOf(uint8_t address) const {
  const uint8_t offset = static_cast<uint8_t>(address - m_baseAddress);
  if (offset >= kRegisterCount) {
    return std::nullopt;
  }
  return offset;
}

void Dulo517Registers::write(uint8_t address, uint8_t value) {
  switch (offsetOf(address).value_or(kRegisterCount)) {
    case kDacLow:
      m_dacLow = value;
      break;
    case kDacHigh:
      m_dacHigh = value;
      break;
    case kWorkingMode:
      m_modeByte = value;
      break;
    default:
      break;
  }
}

std::optional<uint8_t> Dulo517Registers::read(uint8_t address) {
  if (offsetOf(address) == kControl) {
    return kControlIdle;
  }
  return std::nullopt;
}

uint16_t Dulo517Registers::dacCode() const {
  // The DAC is 12 bits wide: only the high byte's low nibble reaches it.
  return static_cast<uint16_t>(((m_dacHigh & 0x0F) << 8) | m_dacLow);
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "UnitFixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kDacZeroCode = 2048;
constexpr double kPerMillion = 1e-6;
constexpr double kWidestDraw = 3;

// FNV-1a: the same serial draws the same unit on every machine and build.
uint64_t serialSeed(const std::string& serial) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : serial) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
    // change the hash between platforms.
    hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  }
  return hash;
}

// Uniform in (0, 1], from the top 53 bits; std::uniform_real_distribution
// differs between standard libraries.
double uniform(std::mt19937_64& generator) {
  // Adding 1 keeps the result above 0, so the logarithm in normal() stays finite; the divisor is
  // 2^53.
  return (static_cast<double>(generator() >> 11) + 1) / 9007199254740992.0;
}

// Standard normal, Box-Muller.
double normal(std::mt19937_64& generator) {
  // The radius takes its draw in a statement of its own, which fixes the order of the two draws.
  const double radius = std::sqrt(-2 * std::log(uniform(generator)));
  return radius * std::cos(2 * std::numbers::pi * uniform(generator));
}

double spreadDraw(std::mt19937_64& generator) {
  return std::clamp(normal(generator), -kWidestDraw, kWidestDraw);
}

}  // namespace

UnitFixture::UnitFixture(const FixtureSetup& setup)
    : m_setup(setup),
      m_hertzAtZero(setup.hertzAtZero),
      m_hertzPerMillivolt(setup.hertzPerMillivolt * setup.gainFactor),
      m_cell(setup.stuckSwitches),
      m_noise(serialSeed(setup.unitSerial)) {
  if (!setup.unitSerial.empty()) {
    std::mt19937_64 unit(serialSeed(setup.unitSerial));
    // The offset is drawn before the gain; swapping them would give each serial a different unit.
    m_hertzAtZero *= 1 + kOffsetSpread * spreadDraw(unit);
    m_hertzPerMillivolt *= 1 + kGainSpread * spreadDraw(unit);
  }
}

uint16_t UnitFixture::dacOutput(uint16_t code) const {
  if (!m_setup.stuckDacBit) {
    return code;
  }
  // With bit 11 stuck, code 2048 becomes 0 and code 2047 passes unchanged.
  return static_cast<uint16_t>(code & ~(1u << *m_setup.stuckDacBit));
}

double UnitFixture::converterHertz(uint16_t code, uint8_t modeByte, std::chrono::nanoseconds now) {
  const double millivolts =
      m_cell.converterMillivolts(dacOutput(code) - kDacZeroCode, modeByte, now);
  if (m_setup.noConverter) {
    return 0;
  }
  const double hertz = m_hertzAtZero + m_hertzPerMillivolt * millivolts;
  // At 2000 Hz offset and 1 Hz/mV, an input of -2500 mV works out at -500 Hz and is returned as 0.
  return std::max(0.0, hertz * (1 + jitter()));
}

double UnitFixture::jitter() {
  // The draw is not clamped here: at 100 ppm a draw of 2 gives 0.0002, turning 2000 Hz into 2000.4
  // Hz.
  return m_setup.noisePpm == 0 ? 0 : m_setup.noisePpm * kPerMillion * normal(m_noise);
}

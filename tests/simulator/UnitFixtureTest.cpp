// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated unit on its test fixture: the converter follows the DAC
// output through the unit's transfer, each serial draws its own unit the
// same way every time, the jitter is seeded, and each fault shows as a bad
// unit's would.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>

#include "Dulo517Registers.h"
#include "UnitFixture.h"

namespace {

constexpr uint8_t kBase = Dulo517Registers::kDefaultBaseAddress;

FixtureSetup nominal() { return {}; }

TEST(UnitFixtureTest, TheConverterFollowsTheDacThroughTheTransferNeverBelowZero) {
  FixtureSetup setup;
  setup.hertzAtZero = 1000;
  setup.hertzPerMillivolt = 0.5;
  UnitFixture fixture(setup);
  EXPECT_DOUBLE_EQ(fixture.converterHertz(2048), 1000);
  EXPECT_DOUBLE_EQ(fixture.converterHertz(2548), 1250);
  EXPECT_DOUBLE_EQ(fixture.converterHertz(48), 0);
  EXPECT_DOUBLE_EQ(fixture.converterHertz(0), 0);
}

TEST(UnitFixtureTest, AStuckBitClearsThatBitOfTheCodeAlone) {
  for (int bit = 0; bit <= 11; ++bit) {
    SCOPED_TRACE(bit);
    FixtureSetup setup;
    setup.stuckDacBit = bit;
    const UnitFixture fixture(setup);
    EXPECT_EQ(fixture.dacOutput(4095), 4095 - (1 << bit));
    EXPECT_EQ(fixture.dacOutput(static_cast<uint16_t>(4095 - (1 << bit))), 4095 - (1 << bit));
    EXPECT_EQ(fixture.dacOutput(static_cast<uint16_t>(1 << bit)), 0);
  }
  EXPECT_EQ(UnitFixture(nominal()).dacOutput(4095), 4095);
}

// The same serial, the same unit; a lot of serials spreads around the
// nominal transfer within three standard deviations.
TEST(UnitFixtureTest, EachSerialDrawsItsOwnUnitReproducibly) {
  std::set<double> gains;
  double sumOfSquares = 0;
  constexpr int kLot = 400;
  for (int n = 0; n < kLot; ++n) {
    FixtureSetup setup;
    setup.unitSerial = "D517-" + std::to_string(100000 + n);
    const UnitFixture unit(setup);
    const UnitFixture again(setup);
    EXPECT_EQ(unit.hertzAtZero(), again.hertzAtZero());
    EXPECT_EQ(unit.hertzPerMillivolt(), again.hertzPerMillivolt());
    const double gainOff = unit.hertzPerMillivolt() - 1;
    EXPECT_LE(std::abs(gainOff), 3 * UnitFixture::kGainSpread + 1e-12);
    EXPECT_LE(std::abs(unit.hertzAtZero() / 2000 - 1), 3 * UnitFixture::kOffsetSpread + 1e-12);
    gains.insert(unit.hertzPerMillivolt());
    sumOfSquares += gainOff * gainOff;
  }
  // Distinct, but for the few held at the edge of the spread.
  EXPECT_GT(gains.size(), size_t{kLot * 98 / 100});
  EXPECT_NEAR(std::sqrt(sumOfSquares / kLot), UnitFixture::kGainSpread,
              UnitFixture::kGainSpread * 0.2);
  EXPECT_EQ(UnitFixture(nominal()).hertzPerMillivolt(), 1);
}

TEST(UnitFixtureTest, TheJitterIsSeededAndAsWideAsAsked) {
  FixtureSetup setup;
  setup.unitSerial = "D517-000001";
  setup.noisePpm = 100;
  UnitFixture first(setup);
  UnitFixture second(setup);
  FixtureSetup quiet = setup;
  quiet.noisePpm = 0;
  const double nominalHertz = UnitFixture(quiet).converterHertz(2048);
  double sumOfSquares = 0;
  constexpr int kDraws = 2000;
  for (int n = 0; n < kDraws; ++n) {
    const double hertz = first.converterHertz(2048);
    EXPECT_EQ(hertz, second.converterHertz(2048));
    sumOfSquares += std::pow(hertz / nominalHertz - 1, 2);
  }
  EXPECT_NEAR(std::sqrt(sumOfSquares / kDraws) * 1e6, 100, 10);
}

TEST(UnitFixtureTest, FaultsShowOnTheModulesRegisters) {
  Dulo517Registers module([] { return std::chrono::nanoseconds(0); });
  module.setConverterHertz(1234);
  // Off the fixture, DAC writes leave the converter alone.
  module.write(kBase + 1, 0x0F);
  module.write(kBase, 0xFF);
  EXPECT_EQ(module.converterHertz(), 1234);

  FixtureSetup setup;
  setup.gainFactor = 2;
  module.setFixture(setup);
  EXPECT_EQ(module.converterHertz(), 2000 + 2 * 2047);
  module.write(kBase + 1, 0x08);
  module.write(kBase, 0x64);
  EXPECT_EQ(module.converterHertz(), 2000 + 2 * 100);
  EXPECT_EQ(module.read(kBase), Dulo517Registers::kControlIdle);

  setup.controlByte = 42;
  setup.noConverter = true;
  module.setFixture(setup);
  EXPECT_EQ(module.read(kBase), 42);
  EXPECT_EQ(module.converterHertz(), 0);
}

// Each working-mode switch changes the converter's input as the fixture's
// dummy cell is documented to, alone and together, at +1000 mV.
TEST(UnitFixtureTest, TheModeByteSwitchesTheCellAsDocumented) {
  constexpr uint16_t kPlus1000 = 3048;
  const struct {
    uint8_t mode;
    double hertz;
  } cases[] = {
      {0, 3000},                    // at rest: the plain fixture
      {0b0001, 2000},               // WE-RE open: zero input
      {0b0011, 2000},               // ... whatever else is switched
      {0b0010, 3250},               // 3 electrodes: +250 mV
      {0b0100, 2000 + 1000 / 4.7},  // 1 MOhm: gain / 4.7
      {0b0110, 2000 + 1250 / 4.7},  // both
      {0b1000, 3000},               // 100 nF: the same once settled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    UnitFixture fixture(nominal());
    EXPECT_NEAR(fixture.converterHertz(kPlus1000, c.mode), c.hertz, 1e-9);
    EXPECT_EQ(fixture.cell().switched(), c.mode);
  }
}

// With 100 nF in, a DAC step reaches the converter along a first-order
// curve of 47 ms; without it, at once.
TEST(UnitFixtureTest, TheCapacitorSettlesEachChangeWithItsTimeConstant) {
  using std::chrono::milliseconds;
  const std::chrono::nanoseconds tau = DummyCell::kTimeConstant;
  for (const uint8_t mode : {uint8_t{0}, uint8_t{0b1000}}) {
    SCOPED_TRACE(mode);
    UnitFixture fixture(nominal());
    const std::chrono::nanoseconds start = milliseconds(1000);
    EXPECT_DOUBLE_EQ(fixture.converterHertz(2048, mode, start), 2000);
    const double early = fixture.converterHertz(3048, mode, start);
    const double oneTau = fixture.converterHertz(3048, mode, start + tau);
    const double late = fixture.converterHertz(3048, mode, start + 20 * tau);
    if (mode == 0) {
      EXPECT_DOUBLE_EQ(early, 3000);
      EXPECT_DOUBLE_EQ(oneTau, 3000);
    } else {
      EXPECT_DOUBLE_EQ(early, 2000);
      EXPECT_NEAR(oneTau, 3000 - 1000 * std::exp(-1), 1e-6);
    }
    EXPECT_NEAR(fixture.cell().unsettledMillivolts(start + tau),
                mode == 0 ? 0 : -1000 * std::exp(-1), 1e-6);
    EXPECT_NEAR(late, 3000, 1e-5);
  }
}

// A stuck switch holds its contact open or closed whatever its bit; the
// others follow theirs. D0's contact, the WE-RE link, is closed at rest.
TEST(UnitFixtureTest, AStuckSwitchIgnoresItsBit) {
  for (size_t n = 0; n < DummyCell::kSwitches; ++n) {
    for (const bool closed : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (closed ? " closed" : " open"));
      DummyCell::StuckSwitches stuck{};
      stuck[n] = closed;
      const DummyCell cell(stuck);
      const uint8_t bit = static_cast<uint8_t>(1 << n);
      const bool switched = closed != (n == 0);
      EXPECT_EQ(cell.switchedBy(0x0F) & bit, switched ? bit : 0);
      EXPECT_EQ(cell.switchedBy(0) & bit, switched ? bit : 0);
      EXPECT_EQ(cell.switchedBy(0x0F) | bit, 0x0F);
    }
  }
  FixtureSetup weReOpen;
  weReOpen.stuckSwitches[0] = false;
  EXPECT_EQ(UnitFixture(weReOpen).converterHertz(3048), 2000);
}

// On the module's registers: a mode write switches the cell at once, and
// an unsettled input gives each measurement its frequency as it starts.
TEST(UnitFixtureTest, TheModulesModeRegisterSwitchesTheCell) {
  std::chrono::nanoseconds now{0};
  Dulo517Registers module([&now] { return now; });
  module.setFixture(nominal());
  module.write(kBase + 1, 0x0B);
  module.write(kBase, 0xE8);
  EXPECT_EQ(module.converterHertz(), 3000);
  module.write(kBase + 2, 0b0001);
  EXPECT_EQ(module.converterHertz(), 2000);
  module.write(kBase + 2, 0);
  module.write(kBase + 2, 0b1000);
  EXPECT_EQ(module.converterHertz(), 3000);
  module.write(kBase + 1, 0x04);
  module.write(kBase, 0x18);
  EXPECT_DOUBLE_EQ(module.converterHertz(), 3000);
  now = DummyCell::kTimeConstant;
  module.read(kBase + 1);
  EXPECT_NEAR(module.converterHertz(), 1000 + 2000 * std::exp(-1), 1e-6);
}

}  // namespace

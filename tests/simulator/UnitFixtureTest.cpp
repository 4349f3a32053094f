// The simulated unit on its test fixture: the converter follows the DAC
// output through the unit's transfer, each serial draws its own unit the
// same way every time, the jitter is seeded, and each fault shows as a bad
// unit's would.
#include <gtest/gtest.h>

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

}  // namespace

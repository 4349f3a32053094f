// The module's operations on the recording driver, with no window: the exact
// register cycles they make, and the measurement's waits on an injected clock.
#include "Dulo517Module.h"

#include <gtest/gtest.h>

#include <deque>

#include "BusCycles.h"
#include "RecordingDriver.h"

namespace {

using recording::operations;

// A clock that moves one millisecond each time it is read, and notes how many
// port operations had been made by then.
class SteppingClock {
 public:
  MillisecondClock clock() {
    return [this] {
      m_samples.push_back({m_now, operations().size()});
      return m_now++;
    };
  }

  // The first time read once `count` port operations had been made.
  int64_t firstTimeAfter(size_t count) const {
    for (const Sample& sample : m_samples) {
      if (sample.operations >= count) {
        return sample.time;
      }
    }
    return -1;
  }

  // The last time read before port operation number `count` was made.
  int64_t lastTimeBefore(size_t count) const {
    int64_t time = -1;
    for (const Sample& sample : m_samples) {
      if (sample.operations <= count) {
        time = sample.time;
      }
    }
    return time;
  }

 private:
  struct Sample {
    int64_t time;
    size_t operations;
  };
  int64_t m_now = 1000;
  std::vector<Sample> m_samples;
};

constexpr size_t kReadCycleLength = 7;

class Dulo517ModuleTest : public testing::Test {
 protected:
  void SetUp() override { recording::reset(); }

  SteppingClock stepping;
  MillisecondClock clock = stepping.clock();
};

TEST_F(Dulo517ModuleTest, RegisterAddressesWrapPast255) {
  Dulo517Module module(255, clock);
  module.writeRegister(2, 0x5A);
  recording::scriptReads({0x41});
  EXPECT_EQ(module.readRegister(4), 0x41);
  EXPECT_EQ(operations(), BusCycles().write(1, 0x5A).read(3, 0x41).operations());
}

TEST_F(Dulo517ModuleTest, DacGoesHighBitsFirstAndModeIsOneWrite) {
  Dulo517Module module(240, clock);
  module.writeDac(0xABC);
  module.writeMode(0x05);
  EXPECT_EQ(operations(),
            BusCycles().write(241, 0x0A).write(240, 0xBC).write(242, 0x05).operations());
}

TEST_F(Dulo517ModuleTest, DacCodeClampsTheFieldsNumber) {
  const struct {
    int32_t number;
    uint16_t code;
    int32_t millivolts;
  } cases[] = {{4096, 4095, 2047}, {-5, 0, -2048}, {2048, 2048, 0}, {12, 12, -2036}};
  for (const auto& c : cases) {
    EXPECT_EQ(dacCode(c.number), c.code) << c.number;
    EXPECT_EQ(dacMillivolts(dacCode(c.number)), c.millivolts) << c.number;
  }
}

TEST_F(Dulo517ModuleTest, GateStaysOpenAtLeast55MillisecondsAndNoLonger) {
  Dulo517Module module(240, clock);
  // Offset 0 reads 40 at once: the gate has closed.
  recording::scriptReads({0, 0, 40});
  module.measure();
  // The offset-2 read follows the offset-1 read.
  const size_t stop = kReadCycleLength;
  ASSERT_EQ(operations()[stop], recording::portWrite(0x378, 242));
  const int64_t opened = stepping.firstTimeAfter(stop);
  EXPECT_EQ(stepping.lastTimeBefore(stop) - opened, 55);
  // One poll, then the counters: no wait beyond the 55 ms.
  EXPECT_EQ(operations().size(), 7 * kReadCycleLength);
  EXPECT_EQ(stepping.lastTimeBefore(operations().size()) - opened, 56);
}

TEST_F(Dulo517ModuleTest, ModuleThatNeverClosesTheGateIsReadAfter1000Milliseconds) {
  Dulo517Module module(240, clock);
  const Measurement measurement = module.measure();

  // One poll each millisecond from the offset-2 read on: the last one
  // starts 999 ms in, and then the counters are read anyway.
  BusCycles expected;
  expected.read(241, 0xFF).read(242, 0xFF);
  for (int poll = 0; poll < 1000; ++poll) {
    expected.read(240, 0xFF);
  }
  expected.read(245, 0xFF).read(245, 0xFF).read(244, 0xFF).read(244, 0xFF);
  EXPECT_EQ(operations(), expected.operations());
  EXPECT_EQ(measurement.referenceCount, 0);
  EXPECT_EQ(measurement.converterCount, 0);
  EXPECT_FALSE(measurement.timing);
}

TEST_F(Dulo517ModuleTest, AddressSearchReadsEveryAddressButTheLast) {
  std::deque<uint8_t> answers(255, 0xFF);
  answers[16] = 43;
  answers[40] = 39;
  answers[41] = 44;
  answers[240] = 40;
  recording::scriptReads(answers);
  EXPECT_EQ(findModuleAddresses(), (std::vector<uint8_t>{16, 240}));
  BusCycles expected;
  for (int address = 0; address < 255; ++address) {
    expected.read(static_cast<uint8_t>(address), answers[address]);
  }
  EXPECT_EQ(operations(), expected.operations());
}

TEST(AddressSearchMessage, ListsEachAddressWithATrailingBlankInAtMost100Characters) {
  std::vector<uint8_t> many;
  for (int address = 100; address < 130; ++address) {
    many.push_back(static_cast<uint8_t>(address));
  }
  const struct {
    std::vector<uint8_t> addresses;
    QString message;
  } cases[] = {
      {{}, "DULO-517: module not found"},
      {{240}, "DULO-517: address: 240 "},
      {{16, 240}, "DULO-517: address: 16 240 "},
      {{0}, "DULO-517: address: 0 "},
      // 19 characters of prefix and four for each address: cut inside the 21st.
      {many,
       "DULO-517: address: 100 101 102 103 104 105 106 107 108 109 110 111 112 113 114 115 "
       "116 117 118 119 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(addressSearchMessage(c.addresses).toStdString(), c.message.toStdString());
  }
}

}  // namespace

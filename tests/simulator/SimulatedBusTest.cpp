// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated bench driven through its I/O ports with the tester's register
// cycles, as the driver library hands them on.
#include <gtest/gtest.h>

#include "BenchCycles.h"
#include "SimulatedBench.h"

namespace {

constexpr uint16_t kData = SimulatedBench::kDataRegister;
constexpr uint16_t kControl = SimulatedBench::kControlRegister;

struct WriteCase {
  uint8_t baseAddress;
  uint8_t address;
  uint8_t value;
  uint8_t modeByte;
  uint16_t dacCode;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << "module at " << int{c.baseAddress} << ", write " << int{c.value} << " to "
       << int{c.address};
}

class RegisterWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(RegisterWrite, ReachesTheAddressedRegisterOnly) {
  const WriteCase& c = GetParam();
  SimulatedBench bench;
  bench.module().setBaseAddress(c.baseAddress);
  writeCycle(bench, c.address, c.value);
  EXPECT_EQ(bench.module().modeByte(), c.modeByte);
  EXPECT_EQ(bench.module().dacCode(), c.dacCode);
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, RegisterWrite,
    testing::Values(WriteCase{240, 240, 0x5A, 0, 0x05A},  // DAC low byte
                    WriteCase{240, 241, 0x08, 0, 0x800},  // DAC high bits
                    WriteCase{240, 241, 0xF8, 0, 0x800},  // only 12 bits reach the DAC
                    WriteCase{240, 242, 0x05, 0x05, 0},   // working mode
                    WriteCase{240, 243, 0x05, 0, 0},      // offset 3 is not decoded
                    WriteCase{240, 239, 0x05, 0, 0},      // below the module
                    WriteCase{240, 248, 0x05, 0, 0},      // past the module
                    WriteCase{254, 0, 0x0A, 0x0A, 0},     // offsets wrap past 255
                    WriteCase{16, 18, 0x03, 0x03, 0}));   // a moved module

TEST(SimulatedBus, ReadCycleGivesTheControlByteAtOffsetZeroAndUndrivenLinesWhereNothingAnswers) {
  SimulatedBench bench;
  EXPECT_EQ(readCycle(bench, 240), Dulo517Registers::kControlIdle);
  // Reads of offsets 1 and 2 drive nothing either, but start and stop a
  // measurement, which would change the control byte read below.
  for (uint8_t address : {0, 239, 243, 247, 248, 255}) {
    EXPECT_EQ(readCycle(bench, address), 0xFF) << int{address};
  }
  bench.module().setBaseAddress(16);
  EXPECT_EQ(readCycle(bench, 16), Dulo517Registers::kControlIdle);
  EXPECT_EQ(readCycle(bench, 240), 0xFF);
}

TEST(SimulatedBus, WrittenRegistersSurviveReadCyclesAndEachCycleIsCounted) {
  SimulatedBench bench;
  writeCycle(bench, 241, 0x0F);
  writeCycle(bench, 240, 0xFF);
  readCycle(bench, 240);
  readCycle(bench, 242);
  EXPECT_EQ(bench.module().dacCode(), 4095);
  EXPECT_EQ(bench.module().dacMillivolts(), 2047);
  EXPECT_EQ(bench.busCycles(), 4u);
}

TEST(SimulatedPort, DataRegisterReadsTheLatchWhileDrivingAndTheBusWhileListening) {
  SimulatedBench bench;
  bench.writePort(kData, 0x5A);
  EXPECT_EQ(bench.readPort(kData), 0x5A);
  // Inputs, but init still high: the module does not drive yet.
  bench.writePort(kControl, 0x2E);
  EXPECT_EQ(bench.readPort(kControl), 0x2E);
  EXPECT_EQ(bench.readPort(kData), 0xFF);
  bench.writePort(kControl, 0x0C);
  EXPECT_EQ(bench.readPort(kData), 0x5A);
}

TEST(SimulatedPort, StrobesCountOnlyWhileThePcDrivesTheDataLines) {
  SimulatedBench bench;
  // A read cycle's init fall comes with the data lines as inputs: no write.
  readCycle(bench, 242);
  EXPECT_EQ(bench.module().modeByte(), 0);
  // Select-in falling while the lines are inputs latches no new address, so
  // the following write strobe still goes to the one latched before.
  readCycle(bench, 240);
  bench.writePort(kData, 242);
  bench.writePort(kControl, 0x24);
  bench.writePort(kControl, 0x2C);
  bench.writePort(kControl, 0x0C);
  bench.writePort(kData, 0x07);
  bench.writePort(kControl, 0x08);
  EXPECT_EQ(bench.module().modeByte(), 0);
  EXPECT_EQ(bench.module().dacCode(), 0x007);
}

TEST(SimulatedPort, OtherIoAddressesReadUndrivenAndIgnoreWrites) {
  SimulatedBench bench;
  bench.writePort(0x379, 0x00);
  bench.writePort(0x278, 0x00);
  EXPECT_EQ(bench.readPort(0x379), 0xFF);
  EXPECT_EQ(bench.readPort(0x278), 0xFF);
  EXPECT_EQ(readCycle(bench, 240), Dulo517Registers::kControlIdle);
}

TEST(OtherBusDevices, AnswerReadCyclesAtTheirAddressAndIgnoreWrites) {
  SimulatedBench bench;
  bench.addDevice(100, 42);
  // Past the tester's address search, but on the bus all the same.
  bench.addDevice(255, 43);
  writeCycle(bench, 100, 7);
  EXPECT_EQ(readCycle(bench, 100), 42);
  EXPECT_EQ(readCycle(bench, 255), 43);
  EXPECT_EQ(readCycle(bench, 99), 0xFF);
  EXPECT_EQ(readCycle(bench, 101), 0xFF);
  EXPECT_EQ(readCycle(bench, 240), Dulo517Registers::kControlIdle);
}

TEST(OtherBusDevices, AreListedByAddressOnePerAddressAndCanBeRemoved) {
  SimulatedBench bench;
  bench.addDevice(200, 1);
  bench.addDevice(5, 2);
  bench.addDevice(100, 3);
  bench.addDevice(200, 4);
  EXPECT_EQ(bench.devices(), (std::vector<BusDevice>{{5, 2}, {100, 3}, {200, 4}}));
  EXPECT_EQ(readCycle(bench, 200), 4);
  bench.removeDevice(100);
  bench.removeDevice(7);
  EXPECT_EQ(bench.devices(), (std::vector<BusDevice>{{5, 2}, {200, 4}}));
  EXPECT_EQ(readCycle(bench, 100), 0xFF);
}

TEST(OtherBusDevices, SharingAnAddressWithTheModuleGiveTheAndOfBothBytes) {
  SimulatedBench bench;
  // The control byte 40 is 0x28.
  bench.addDevice(240, 0x0F);
  EXPECT_EQ(readCycle(bench, 240), 0x08);
  // Reading offset 1 or 2 only starts or stops a measurement: the module
  // drives nothing.
  bench.addDevice(241, 0x5A);
  bench.addDevice(242, 0xA5);
  EXPECT_EQ(readCycle(bench, 241), 0x5A);
  EXPECT_EQ(readCycle(bench, 242), 0xA5);
}

}  // namespace

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What each register cycle costs on a real port: the ppdev ioctls the
// hardware driver's libieee1284 calls come to. Each data write, data read,
// control write and data direction change is one.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "Dulo517Module.h"
#include "FakeIeee1284.h"
#include "PortLib.h"
#include "RegisterCycles.h"

namespace {

constexpr uint8_t kAddress = 0xF0;

long ioctlsCalled() {
  const auto isIoctl = [](const fake::Call& call) {
    return call.function == "write_data" || call.function == "read_data" ||
           call.function == "write_control" || call.function == "data_dir";
  };
  return std::count_if(fake::calls().begin(), fake::calls().end(), isIoctl);
}

void writeCycle() { writeRegisterCycle(kAddress, 0x5A); }
void readCycle() { readRegisterCycle(kAddress); }
void addressSearch() { findModuleAddresses(); }
void nothing() {}

struct CycleCost {
  const char* name;
  // What ran since the port opened.
  void (*before)();
  void (*cycle)();
  long ioctls;
};

void PrintTo(const CycleCost& cost, std::ostream* out) { *out << cost.name; }

class IoctlCountTest : public testing::TestWithParam<CycleCost> {
 protected:
  void SetUp() override {
    fake::reset({});
    ASSERT_EQ(OpenTVicPort(), 1);
  }
  void TearDown() override { CloseTVicPort(); }
};

// Six port writes; a read cycle adds its read and turns the data lines to
// inputs and back, and every cycle leaves them as outputs.
TEST_P(IoctlCountTest, CycleTakesItsIoctlsAndNoMore) {
  GetParam().before();
  fake::clearCalls();

  GetParam().cycle();

  EXPECT_EQ(ioctlsCalled(), GetParam().ioctls);
  EXPECT_EQ(static_cast<long>(fake::calls().size()), GetParam().ioctls);
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, IoctlCountTest,
    testing::Values(CycleCost{"WriteCycle", nothing, writeCycle, 6},
                    CycleCost{"ReadCycle", nothing, readCycle, 9},
                    CycleCost{"WriteCycleAfterARead", readCycle, writeCycle, 6},
                    CycleCost{"ReadCycleAfterARead", readCycle, readCycle, 9},
                    CycleCost{"ReadCycleAfterAWrite", writeCycle, readCycle, 9},
                    // 255 read cycles.
                    CycleCost{"AddressSearch", nothing, addressSearch, 255L * 9}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

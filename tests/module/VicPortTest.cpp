// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "VicPort.h"

#include <gtest/gtest.h>

#include "RecordingDriver.h"

namespace {

using recording::closeCall;
using recording::openCall;
using recording::operations;
using recording::Operations;
using recording::portRead;
using recording::portWrite;

// Checks which driver calls TVicPort makes and in what order, by comparing the recorder's whole
// log. That log and the scripted results are shared by the tests, so they are reset before each
// one.
class VicPortTest : public testing::Test {
 protected:
  void SetUp() override { recording::reset(); }
};

TEST_F(VicPortTest, ConstructionTouchesNoDriverAndDestructionClosesIt) {
  { TVicPort port; }
  // The inner braces end the port's life before the log is compared.
  EXPECT_EQ(operations(), Operations({closeCall()}));
}

TEST_F(VicPortTest, OpenTwiceOpensTheDriverOnce) {
  TVicPort port;
  EXPECT_TRUE(port.OpenDriver());
  EXPECT_TRUE(port.OpenDriver());
  EXPECT_TRUE(port.DriverOpened());
  EXPECT_EQ(operations(), Operations({openCall()}));
}

TEST_F(VicPortTest, OpenAfterAFailedOpenTriesTheDriverAgain) {
  TVicPort port;
  recording::setOpenResult(0);
  EXPECT_FALSE(port.OpenDriver());
  EXPECT_FALSE(port.DriverOpened());
  // Success is a result other than 0, not 1 in particular.
  recording::setOpenResult(7);
  EXPECT_TRUE(port.OpenDriver());
  EXPECT_EQ(operations(), Operations({openCall(), openCall()}));
}

// Of the two closes logged, one is the CloseDriver after the open and one the destructor's; the
// calls on a closed port add none.
TEST_F(VicPortTest, CloseOnlyClosesAnOpenDriverButDestructionClosesAgain) {
  {
    TVicPort port;
    port.CloseDriver();
    ASSERT_TRUE(operations().empty());
    port.OpenDriver();
    port.CloseDriver();
    EXPECT_FALSE(port.DriverOpened());
    port.CloseDriver();
  }
  EXPECT_EQ(operations(), Operations({openCall(), closeCall(), closeCall()}));
}

// The read's answer must be scripted before the read. The write to 0x37A is logged although the
// open before it failed.
TEST_F(VicPortTest, ByteAccessNeedsNoInstanceNorAnOpenDriver) {
  recording::scriptReads({0x28});
  TVicPort::WriteByte(0x378, 0xF0);
  EXPECT_EQ(TVicPort::ReadByte(0x378), 0x28);
  {
    TVicPort port;
    recording::setOpenResult(0);
    port.OpenDriver();
    TVicPort::WriteByte(0x37A, 0x0C);
  }
  EXPECT_EQ(operations(), Operations({portWrite(0x378, 0xF0), portRead(0x378, 0x28), openCall(),
                                      portWrite(0x37A, 0x0C), closeCall()}));
}

}  // namespace

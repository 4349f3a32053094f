// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The counter chip on its own: byte pointers, loading, and mode 2 counting.
#include <gtest/gtest.h>

#include "CounterChip.h"

namespace {

// Low byte then high byte, mode 2, binary: what the tester writes.
uint8_t controlWord(int counter) { return static_cast<uint8_t>((counter << 6) | 0x34); }
// Bits 4 and 5 stay zero, which makes this a latch command and not a new mode: counter 1 gives
// 0x40.
uint8_t latchCommand(int counter) { return static_cast<uint8_t>(counter << 6); }

// Low byte first, the order controlWord() sets, so the counter's write pointer must stand on the
// low byte: 0x1234 goes out as 0x34, then 0x12.
void writeWhole(CounterChip& chip, int counter, uint16_t count) {
  chip.writeCount(counter, static_cast<uint8_t>(count & 0xFF));
  chip.writeCount(counter, static_cast<uint8_t>(count >> 8));
}

// The control word goes first because it puts the byte pointers back to the low byte, whatever
// half-written count came before.
void load(CounterChip& chip, int counter, uint16_t count) {
  chip.writeControlWord(controlWord(counter));
  writeWhole(chip, counter, count);
}

// Two reads, the first taken as the low byte.
uint16_t readPair(CounterChip& chip, int counter) {
  const uint8_t first = chip.readCount(counter);
  return static_cast<uint16_t>(first | (chip.readCount(counter) << 8));
}

TEST(CounterChipBytes, CountTakesEffectWhenItsHighByteIsWritten) {
  CounterChip chip;
  load(chip, 0, 50);
  chip.clock(0, 10);
  // Half a count changes nothing yet: the old one runs on, 50 - 10 - 1 = 39.
  chip.writeCount(0, 0x10);
  chip.clock(0, 1);
  EXPECT_EQ(readPair(chip, 0), 39);
  chip.writeCount(0, 0x01);
  EXPECT_EQ(readPair(chip, 0), 0x0110);
}

TEST(CounterChipBytes, ControlWordResetsBothBytePointersAndALatchCommandDoesNot) {
  CounterChip chip;
  chip.writeControlWord(controlWord(1));
  // A lone low byte. Had the next control word not reset the write pointer, 0x34 would be taken as
  // the high byte of this count.
  chip.writeCount(1, 0xAA);
  chip.writeControlWord(controlWord(1));
  writeWhole(chip, 1, 0x1234);
  EXPECT_EQ(readPair(chip, 1), 0x1234);

  // This leaves the read pointer on the high byte. The control word puts it back, so 0x34 comes
  // again; the latch command leaves it, so 0x12 follows.
  EXPECT_EQ(chip.readCount(1), 0x34);
  chip.writeControlWord(controlWord(1));
  EXPECT_EQ(chip.readCount(1), 0x34);
  chip.writeControlWord(latchCommand(1));
  EXPECT_EQ(chip.readCount(1), 0x12);
}

TEST(CounterChipBytes, ControlWordStopsTheCounterUntilANewCountIsWritten) {
  CounterChip chip;
  load(chip, 2, 10);
  chip.clock(2, 3);
  chip.writeControlWord(controlWord(2));
  // clock() returns how many times the output pulsed. The stopped counter ignores the 20 pulses
  // and still reads 10 - 3 = 7.
  EXPECT_EQ(chip.clock(2, 20), 0u);
  EXPECT_EQ(readPair(chip, 2), 7);
  writeWhole(chip, 2, 5);
  EXPECT_EQ(chip.clock(2, 5), 1u);
}

TEST(CounterChipBytes, EachCounterKeepsItsOwnBytePointers) {
  CounterChip chip;
  load(chip, 1, 0x1234);
  // Counter 2 gets no control word here and relies on a new chip's pointers standing on the low
  // byte. Its two bytes are split by a whole load of counter 0.
  chip.writeCount(2, 0x78);
  load(chip, 0, 0x9ABC);
  chip.writeCount(2, 0x56);
  EXPECT_EQ(chip.readCount(1), 0x34);
  EXPECT_EQ(chip.readCount(2), 0x78);
  EXPECT_EQ(chip.readCount(0), 0xBC);
  EXPECT_EQ(chip.readCount(1), 0x12);
  EXPECT_EQ(chip.readCount(2), 0x56);
  EXPECT_EQ(chip.readCount(0), 0x9A);
}

TEST(CounterChipBytes, ASingleReadLeavesThePointerOnTheHighByte) {
  CounterChip chip;
  load(chip, 0, 0x1234);
  EXPECT_EQ(chip.lastReadCount(0), std::nullopt);
  EXPECT_EQ(chip.readCount(0), 0x34);
  EXPECT_EQ(chip.lastReadCount(0), std::nullopt);
  // The pair starts on the high byte: 0x12 is taken as low and 0x34 as high. That 0x34 also begins
  // the chip's next pair, which leaves the last complete one as it was.
  EXPECT_EQ(readPair(chip, 0), 0x3412);
  // The chip's own pair was the low byte read first and the high byte after.
  EXPECT_EQ(chip.lastReadCount(0), 0x1234);
  EXPECT_EQ(chip.lastReadCount(1), std::nullopt);
}

// `reads` is the count left after `pulses`, `outputs` how often the counter ran through `written`
// on the way.
struct CountCase {
  uint16_t written;
  uint64_t pulses;
  uint16_t reads;
  uint64_t outputs;
};

void PrintTo(const CountCase& c, std::ostream* out) {
  *out << c.written << " after " << c.pulses << " pulses";
}

class RateGenerator : public testing::TestWithParam<CountCase> {};

// With 3 written, five pulses give 2, 1, 3, 2, 1: the third reloads and gives the one output, and
// the count reads 1.
TEST_P(RateGenerator, CountsDownToOneAndReloadsOnTheNextPulse) {
  const CountCase& c = GetParam();
  CounterChip chip;
  load(chip, 2, c.written);
  EXPECT_EQ(chip.clock(2, c.pulses), c.outputs);
  EXPECT_EQ(readPair(chip, 2), c.reads);

  // The same pulses in two uneven parts end in the same place.
  CounterChip split;
  load(split, 2, c.written);
  // The second part takes the remainder, so rounding loses no pulse: 5 splits into 1 and 4.
  const uint64_t outputs = split.clock(2, c.pulses / 3) + split.clock(2, c.pulses - c.pulses / 3);
  EXPECT_EQ(outputs, c.outputs);
  EXPECT_EQ(readPair(split, 2), c.reads);
}

// Each count is tried just before, on or after its reload. In the last case 7 pulses are left over
// after 360,000,000 whole runs of 50, so it reads 50 - 7 = 43.
INSTANTIATE_TEST_SUITE_P(Counts, RateGenerator,
                         testing::Values(CountCase{3, 0, 3, 0}, CountCase{3, 2, 1, 0},
                                         CountCase{3, 3, 3, 1}, CountCase{3, 5, 1, 1},
                                         CountCase{3, 6, 3, 2}, CountCase{50, 49, 1, 0},
                                         CountCase{50, 50, 50, 1}, CountCase{50, 149, 1, 2},
                                         CountCase{50, 150, 50, 3}, CountCase{65535, 65534, 1, 0},
                                         CountCase{65535, 65535, 65535, 1},
                                         CountCase{65535, 65536, 65534, 1},
                                         // 0 counts 65536 pulses, and reads 0 while at 65536.
                                         CountCase{0, 0, 0, 0}, CountCase{0, 1, 65535, 0},
                                         CountCase{0, 65535, 1, 0}, CountCase{0, 65536, 0, 1},
                                         // An hour of the 5 MHz oscillator on the 10 us timebase.
                                         CountCase{50, 18'000'000'000, 50, 360'000'000},
                                         CountCase{50, 18'000'000'007, 43, 360'000'000}));

// The count goes 100 - 30 = 70, holds there through 500 pulses and a repeated low gate, and is
// back at 100 on the rising edge itself, with no pulse needed.
TEST(CounterChipGate, LowGateHoldsTheCountAndARisingGateReloadsIt) {
  CounterChip chip;
  load(chip, 1, 100);
  chip.clock(1, 30);
  chip.setGate(1, false);
  EXPECT_EQ(chip.clock(1, 500), 0u);
  EXPECT_EQ(readPair(chip, 1), 70);
  chip.setGate(1, false);
  EXPECT_EQ(readPair(chip, 1), 70);
  chip.setGate(1, true);
  EXPECT_EQ(readPair(chip, 1), 100);
  chip.clock(1, 10);
  // Only a rising edge reloads.
  chip.setGate(1, true);
  EXPECT_EQ(readPair(chip, 1), 90);
}

}  // namespace

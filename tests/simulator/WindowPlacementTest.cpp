// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

// The tester as it opens, at its own place, and the room of its menu bar,
// its four panels' labels and fields, and its status bar: nothing of it is
// free to cover.
const QRect kTester(272, 110, 455, 286);
const QList<QRect> kTesterFields = {
    {0, 0, 455, 21},    {239, 39, 209, 60}, {16, 37, 169, 113}, {239, 132, 209, 97},
    {15, 178, 210, 54}, {369, 224, 65, 25}, {0, 266, 455, 20},
};
// The simulator's window showing everything, and at its smallest.
const QSize kSimulator(426, 549);
const QSize kSmallest(426, 183);

WindowSizes onScreen(const QRect& available, const QRect& tester = kTester) {
  return {available, tester, kTesterFields, kSimulator, kSmallest};
}

void expectHidesNoField(const WindowPlacement& placement, const QList<QRect>& fields,
                        const char* name) {
  for (const QRect& field : fields) {
    EXPECT_FALSE(placement.simulator.intersects(field.translated(placement.tester.topLeft())))
        << name << ": covers the field at " << field.x() << "," << field.y();
  }
}

TEST(WindowPlacement, BothWholeOnTheScreenAndNoFieldOfTheTesterHidden) {
  const struct {
    const char* name;
    QRect available;
    QRect tester;
    // The simulator's window needs no scrolling.
    bool whole;
    // The pair fits with the tester where it opens by itself.
    bool testerStays;
  } cases[] = {
      {"1920x1080", {0, 0, 1920, 1080}, kTester, true, true},
      {"1366x768", {0, 0, 1366, 768}, kTester, true, true},
      // Side by side once the tester moves left.
      {"1024x768", {0, 0, 1024, 768}, kTester, true, false},
      {"1024x768 with panels at the top and left", {48, 32, 976, 736}, kTester, true, false},
      // One above the other.
      {"768x1024", {0, 0, 768, 1024}, kTester, true, true},
      {"800x600", {0, 0, 800, 600}, kTester, false, false},
      {"640x480", {0, 0, 640, 480}, kTester, false, false},
      {"a second screen right of a first", {1280, 0, 1920, 1080}, {1300, 40, 455, 286}, true, true},
  };
  for (const auto& c : cases) {
    const WindowPlacement placement = placeWindows(onScreen(c.available, c.tester));
    EXPECT_TRUE(c.available.contains(placement.tester)) << c.name;
    EXPECT_TRUE(c.available.contains(placement.simulator)) << c.name;
    EXPECT_EQ(placement.tester.size(), kTester.size()) << c.name;
    expectHidesNoField(placement, kTesterFields, c.name);
    EXPECT_EQ(placement.simulator.size() == kSimulator, c.whole) << c.name;
    EXPECT_GE(placement.simulator.width(), kSmallest.width()) << c.name;
    EXPECT_GE(placement.simulator.height(), kSmallest.height()) << c.name;
    EXPECT_EQ(placement.tester == c.tester, c.testerStays) << c.name;
  }
}

// Too narrow for the pair side by side or one above the other, but the
// tester's right quarter holds no field: the simulator's window goes over it
// whole rather than made smaller.
TEST(WindowPlacement, OverTheTestersEmptyStripRatherThanSmaller) {
  const QList<QRect> fields = {{0, 0, 340, 286}};
  const QSize simulator(600, 700);
  const WindowPlacement placement = placeWindows(
      {{0, 0, 1024, 768}, kTester, fields, simulator, {simulator.width(), simulator.height() / 3}});
  EXPECT_EQ(placement.simulator.size(), simulator);
  EXPECT_TRUE(placement.simulator.intersects(placement.tester));
  expectHidesNoField(placement, fields, "empty strip");
  EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(placement.simulator));
}

TEST(WindowPlacement, ScreenTooSmallForBothKeepsEachWholeOnIt) {
  const QRect screen(0, 0, 480, 320);
  const WindowPlacement placement = placeWindows(onScreen(screen));
  EXPECT_TRUE(screen.contains(placement.tester));
  EXPECT_TRUE(screen.contains(placement.simulator));
  EXPECT_EQ(placement.simulator.size(), kSmallest);
}

}  // namespace

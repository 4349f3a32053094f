#include "WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, BesideTheTesterAndAlwaysWholeOnTheScreen) {
  const QRect screen(0, 0, 1280, 800);
  const struct {
    const char* name;
    QRect tester;
    QSize simulator;
    QPoint expected;
  } cases[] = {
      {"to the right when it fits", {100, 100, 460, 280}, {400, 500}, {568, 100}},
      {"below when the right is full", {700, 50, 460, 280}, {400, 300}, {700, 338}},
      // Twice the size on a small screen: neither beside nor below fits.
      {"moved in when neither fits", {0, 0, 910, 560}, {700, 900}, {580, 0}},
      {"never above or left of the screen", {-50, -20, 460, 280}, {2000, 1000}, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(besideOnScreen(c.tester, c.simulator, screen), c.expected) << c.name;
  }
}

TEST(WindowPlacement, StaysOnTheTestersScreen) {
  // A second screen to the right of the first.
  const QRect second(1280, 0, 1920, 1080);
  const QPoint at = besideOnScreen({1300, 40, 460, 280}, {400, 500}, second);
  EXPECT_TRUE(second.contains(QRect(at, QSize(400, 500))));
  EXPECT_EQ(at, QPoint(1768, 40));
}

}  // namespace

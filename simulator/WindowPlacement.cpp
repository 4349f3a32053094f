// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowPlacement.h"

#include <algorithm>

namespace {

constexpr int kGap = 8;

// Between the bounds, the low one winning: a window too big for the screen
// keeps its top left corner, where the title bar is, on it.
int within(int wanted, int low, int high) { return std::max(low, std::min(wanted, high)); }

// The same rectangle with x and y swapped: "below" worked out as "to the right".
QRect flipped(const QRect& rect) { return {rect.y(), rect.x(), rect.height(), rect.width()}; }

WindowSizes flipped(const WindowSizes& sizes) {
  QList<QRect> fields;
  for (const QRect& field : sizes.testerFields) {
    fields.append(flipped(field));
  }
  return {flipped(sizes.available), flipped(sizes.tester), fields, sizes.simulator.transposed(),
          sizes.simulatorSmallest.transposed()};
}

WindowPlacement flipped(const WindowPlacement& placement) {
  return {flipped(placement.tester), flipped(placement.simulator)};
}

// The simulator's window to the right of the tester's: clear of it when the
// screen is wide enough for both, else over the strip right of the tester's
// fields, else narrower. Either is as tall as the screen allows.
WindowPlacement toTheRight(const WindowSizes& sizes) {
  const QRect& screen = sizes.available;
  int fieldsRight = 0;
  for (const QRect& field : sizes.testerFields) {
    fieldsRight = std::max(fieldsRight, field.right() + 1);
  }
  // How far right of the tester's left edge the simulator's starts.
  const int clear = sizes.tester.width() + kGap;
  const int offset =
      within(screen.width() - sizes.simulator.width(), std::min(clear, fieldsRight + kGap), clear);
  const QSize simulator(std::min(sizes.simulator.width(), screen.width() - offset),
                        std::min(sizes.simulator.height(), screen.height()));
  const int pairWidth = std::max(sizes.tester.width(), offset + simulator.width());
  const int x = within(sizes.tester.x(), screen.left(), screen.right() + 1 - pairWidth);
  // Tops in line where the screen is tall enough for the taller.
  const int pairHeight = std::max(sizes.tester.height(), simulator.height());
  const int y = within(sizes.tester.y(), screen.top(), screen.bottom() + 1 - pairHeight);
  return {QRect(QPoint(x, y), sizes.tester.size()), QRect(QPoint(x + offset, y), simulator)};
}

bool smallestFits(const WindowPlacement& placement, const QSize& smallest) {
  return placement.simulator.width() >= smallest.width() &&
         placement.simulator.height() >= smallest.height();
}

int area(const QRect& rect) { return rect.isEmpty() ? 0 : rect.width() * rect.height(); }

// More of the simulator shown, then less of the tester covered.
bool better(const WindowPlacement& a, const WindowPlacement& b) {
  if (area(a.simulator) != area(b.simulator)) {
    return area(a.simulator) > area(b.simulator);
  }
  return area(a.simulator & a.tester) < area(b.simulator & b.tester);
}

QRect onScreen(const QRect& rect, const QRect& screen) {
  return {QPoint(within(rect.x(), screen.left(), screen.right() + 1 - rect.width()),
                 within(rect.y(), screen.top(), screen.bottom() + 1 - rect.height())),
          rect.size()};
}

}  // namespace

WindowPlacement placeWindows(const WindowSizes& sizes) {
  // The right first, on a tie: screens are wider than tall.
  const WindowPlacement candidates[] = {toTheRight(sizes), flipped(toTheRight(flipped(sizes)))};
  const WindowPlacement* best = nullptr;
  for (const WindowPlacement& candidate : candidates) {
    if (smallestFits(candidate, sizes.simulatorSmallest) &&
        (best == nullptr || better(candidate, *best))) {
      best = &candidate;
    }
  }
  if (best != nullptr) {
    return *best;
  }
  const QRect tester = onScreen(sizes.tester, sizes.available);
  const QRect below(QPoint(tester.left(), tester.bottom() + 1 + kGap), sizes.simulatorSmallest);
  return {tester, onScreen(below, sizes.available)};
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the tester's window and the simulator's go on the tester's screen.
// Side by side when the pair fits, else one above the other, moving the
// tester as little as it takes; else the simulator's window over a strip of
// the tester's that holds none of its labels and fields, or made shorter or
// narrower (it scrolls) down to its smallest. Sizes in, rectangles out, so
// that any screen can be tried.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>

struct WindowSizes {
  // The screen's area without its panels.
  QRect available;
  // The tester's frame, where it opens by itself.
  QRect tester;
  // The room of the tester's labels and fields (as far as their text may
  // grow), from its frame's top left.
  QList<QRect> testerFields;
  // The simulator's frame showing everything, and the smallest it may be made.
  QSize simulator;
  QSize simulatorSmallest;
};

// Both frames.
struct WindowPlacement {
  QRect tester;
  QRect simulator;
};

// Shows the most of the simulator's window that hides none of the tester's
// fields, both whole on the screen; a screen too small even for that gets
// both whole on it, the simulator's at its smallest, over the tester's.
WindowPlacement placeWindows(const WindowSizes& sizes);

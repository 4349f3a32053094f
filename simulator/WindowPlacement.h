// Where the simulator's window goes beside the tester's: to its right when
// there is room on that screen, else below it, else as far right and down as
// the screen allows, but always whole on the screen, whatever its size or
// scale factor.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// `anchor` is the tester window's frame, `available` the screen's area
// without its panels; the result is the top left of a frame of `size`.
QPoint besideOnScreen(const QRect& anchor, const QSize& size, const QRect& available);

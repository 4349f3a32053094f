#include "WindowPlacement.h"

#include <algorithm>

namespace {

constexpr int kGap = 8;

bool fits(const QPoint& topLeft, const QSize& size, const QRect& available) {
  return available.contains(QRect(topLeft, size));
}

// Moved the least so that as much as can be is on the screen, the top left
// corner first, where the title bar is.
QPoint clamped(const QPoint& topLeft, const QSize& size, const QRect& available) {
  const int x =
      std::max(available.left(), std::min(topLeft.x(), available.right() + 1 - size.width()));
  const int y =
      std::max(available.top(), std::min(topLeft.y(), available.bottom() + 1 - size.height()));
  return {x, y};
}

}  // namespace

QPoint besideOnScreen(const QRect& anchor, const QSize& size, const QRect& available) {
  const QPoint right(anchor.right() + 1 + kGap, anchor.top());
  if (fits(right, size, available)) {
    return right;
  }
  const QPoint below(anchor.left(), anchor.bottom() + 1 + kGap);
  if (fits(below, size, available)) {
    return below;
  }
  return clamped(right, size, available);
}

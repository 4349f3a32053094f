// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "BesideTester.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QWidget>

#include "WindowPlacement.h"

namespace {

bool isField(const QWidget* widget) {
  return qobject_cast<const QLabel*>(widget) != nullptr ||
         qobject_cast<const QLineEdit*>(widget) != nullptr ||
         qobject_cast<const QAbstractButton*>(widget) != nullptr ||
         qobject_cast<const QMenuBar*>(widget) != nullptr ||
         qobject_cast<const QStatusBar*>(widget) != nullptr;
}

QRect roomOf(const QWidget& field) {
  if (qobject_cast<const QLabel*>(&field) != nullptr) {
    return {field.pos(), QSize(field.parentWidget()->width() - field.x(), field.height())};
  }
  return field.geometry();
}

}  // namespace

QList<QRect> fieldRects(const QWidget& window) {
  const QPoint frameToClient = window.geometry().topLeft() - window.frameGeometry().topLeft();
  QList<QRect> rects;
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    // The simulator's own window may be the tester's child.
    if (isField(widget) && widget->window() == &window && widget->isVisibleTo(&window)) {
      const QPoint parentInClient = widget->parentWidget()->mapTo(&window, QPoint());
      rects.append(roomOf(*widget).translated(parentInClient + frameToClient));
    }
  }
  return rects;
}

void showBesideTester(QWidget& tester, QWidget& simulator) {
  // The simulator's frame is not there until it is shown: the tester's tells
  // how thick it will be.
  const QSize frame = tester.frameGeometry().size() - tester.geometry().size();
  const QSize whole = simulator.sizeHint() + frame;
  // A third of it still shows several rows; the rest scrolls.
  const QSize smallest(whole.width(), whole.height() / 3);
  const WindowPlacement placement =
      placeWindows({tester.screen()->availableGeometry(), tester.frameGeometry(),
                    fieldRects(tester), whole, smallest});
  tester.move(placement.tester.topLeft());
  simulator.resize(placement.simulator.size() - frame);
  simulator.move(placement.simulator.topLeft());
  simulator.show();
}

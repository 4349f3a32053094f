// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's window put beside the tester's on the tester's screen, the
// tester's moved when the pair fits no other way (see WindowPlacement.h).
#pragma once

#include <QList>
#include <QRect>

class QWidget;

// The room of a window's labels, fields, buttons, menu bar and status bar,
// from its frame's top left. A label's room reaches the right edge of what
// holds it: a read-out grows to the right as its value does.
QList<QRect> fieldRects(const QWidget& window);

// Sizes, places and shows `simulator` beside the shown `tester`.
void showBesideTester(QWidget& tester, QWidget& simulator);

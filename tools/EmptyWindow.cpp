// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// An empty Qt window with a precise 200 ms timer that does nothing: what a
// window that ticks as the tester's does costs before it reads anything or
// paints a value. scripts/measure-idle-cpu empty-window measures it beside
// the tester.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Empty window"));
  window.resize(640, 480);
  window.show();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [] {});
  tick.start(200);
  return QApplication::exec();
}

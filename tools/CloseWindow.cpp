// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the tester window on Qt's offscreen platform, on the simulated
// module, with its settings file beside this executable, and closes it the
// way the user does: the settings are written on the real close path. Prints
// "closing" on stdout just before, so that scripts/crash-test can time a kill
// into the write. Exits 1 when the window stayed open.
//
// With --start-only it ends once the window is open, without closing it: the
// settings file is as the next start after a kill leaves it.
#include <QApplication>
#include <cstdio>

#include "Unit1.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  TForm1 form;
  form.show();
  if (QApplication::arguments().contains(QStringLiteral("--start-only"))) {
    return 0;
  }
  std::puts("closing");
  std::fflush(stdout);
  form.close();
  return form.isVisible() ? 1 : 0;
}

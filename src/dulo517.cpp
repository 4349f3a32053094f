// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The tester's entry: the window's creation runs the start-up sequence, and
// the program ends when the window closes.
#include <QApplication>

#include "CloseOnSignals.h"
#include "CommandLine.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
  CommandLine commandLine(argc, argv,
                          QStringLiteral("Bench tester for the DULO-517 measuring module on the "
                                         "PC's parallel port."));
  addPortOption(commandLine.parser());
  if (const auto status = commandLine.parse()) {
    return *status;
  }
  if (const QString error = applyPortOption(commandLine.parser()); !error.isEmpty()) {
    return commandLine.fail(error);
  }
  if (const auto status = commandLine.checkDisplay()) {
    return *status;
  }

  // Qt takes its own options out of argc and argv.
  QApplication application(argc, argv);
  TForm1 Form1;
  closeOnStopSignals(Form1);
  Form1.show();
  return application.exec();
}

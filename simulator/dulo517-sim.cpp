// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The tester on the simulated module, with a second window that shows what
// the module holds. The command line sets the simulated bench up.
#include <QApplication>

#include "BenchOptions.h"
#include "BesideTester.h"
#include "CloseOnSignals.h"
#include "CommandLine.h"
#include "SimulatedBench.h"
#include "SimulatorWindow.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
  CommandLine commandLine(argc, argv,
                          QStringLiteral("Bench tester for the DULO-517 measuring module, on a "
                                         "simulated module instead of the parallel port."));
  addBenchOptions(commandLine.parser());
  if (const auto status = commandLine.parse()) {
    return *status;
  }
  const BenchOptions options = readBenchOptions(commandLine.parser());
  if (!options.error.isEmpty()) {
    return commandLine.fail(options.error);
  }
  if (const auto status = commandLine.checkDisplay()) {
    return *status;
  }
  applyBenchSetup(options.setup, simulatedBench());

  // Qt takes its own options out of argc and argv.
  QApplication application(argc, argv);
  TForm1 Form1;
  closeOnStopSignals(Form1);
  Form1.show();
  // A child of the tester window, so it goes when the tester closes.
  SimulatorWindow simulator(simulatedBench(), &Form1);
  showBesideTester(Form1, simulator);
  return application.exec();
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The production test at the line, on the PC's parallel port.
#include "CommandLine.h"
#include "StationProgram.h"

// Takes the command line through its checks, each of which can end the program with an exit
// status, and hands the resulting setup to runStation.
int main(int argc, char* argv[]) {
  CommandLine commandLine(argc, argv,
                          QStringLiteral("Production test station for the DULO-517 measuring "
                                         "module on the PC's parallel port: scan a serial, read "
                                         "the verdict."));
  addStationOptions(commandLine.parser());
  addPortOption(commandLine.parser());
  if (const auto status = commandLine.parse()) {
    return *status;
  }
  // Follows parse(), which the parser's values depend on; an empty text means no error.
  if (const QString error = applyPortOption(commandLine.parser()); !error.isEmpty()) {
    return commandLine.fail(error);
  }
  const StationSetup setup = readStationOptions(commandLine.parser());
  if (const QString problem = stationOptionsProblem(commandLine.parser()); !problem.isEmpty()) {
    return commandLine.fail(problem);
  }
  // Checked after the options, so that a mistake in them is told even where there is no display.
  if (const auto status = commandLine.checkDisplay()) {
    return *status;
  }
  return runStation(argc, argv, setup);
}

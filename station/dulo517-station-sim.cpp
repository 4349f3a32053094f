// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The production test station on the simulated module, whose fixture and
// unit the command line sets up, so that the whole flow can be tried
// without a module.
#include "BenchOptions.h"
#include "CommandLine.h"
#include "StationProgram.h"

int main(int argc, char* argv[]) {
  CommandLine commandLine(argc, argv,
                          QStringLiteral("Production test station for the DULO-517 measuring "
                                         "module, on a simulated module instead of the parallel "
                                         "port."));
  addStationOptions(commandLine.parser());
  addBenchOptions(commandLine.parser());
  if (const auto status = commandLine.parse()) {
    return *status;
  }
  const BenchOptions options = readBenchOptions(commandLine.parser());
  if (!options.error.isEmpty()) {
    return commandLine.fail(options.error);
  }
  StationSetup setup = readStationOptions(commandLine.parser());
  if (const QString problem = stationOptionsProblem(commandLine.parser()); !problem.isEmpty()) {
    return commandLine.fail(problem);
  }
  if (const auto status = commandLine.checkDisplay()) {
    return *status;
  }
  const BenchSetup bench = onTestFixture(options.setup);
  applyBenchSetup(bench, simulatedBench());
  setup.simulated = true;
  setup.simulatedUnit = bench.fixtureText;
  return runStation(argc, argv, setup);
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The tester's operations from a script, on the simulated module, whose
// bench the command line sets up.
#include "BenchOptions.h"
#include "CtlProgram.h"

namespace {

// `test` runs a plan on a unit in its fixture, as the station does; the
// other commands take the module as the options leave it.
BenchOptions benchOptions(const QCommandLineParser& parser) {
  BenchOptions options = readBenchOptions(parser);
  if (parser.positionalArguments().value(0) == QLatin1String("test")) {
    options.setup = onTestFixture(options.setup);
  }
  return options;
}

QString applyBenchOptions(const QCommandLineParser& parser) {
  const BenchOptions options = benchOptions(parser);
  if (options.error.isEmpty()) {
    applyBenchSetup(options.setup, simulatedBench());
  }
  return options.error;
}

}  // namespace

int main(int argc, char* argv[]) {
  const CtlProgram program{
      QStringLiteral("The DULO-517 measuring module from the command line, on a simulated module "
                     "instead of the parallel port."),
      addBenchOptions, applyBenchOptions,
      [](const QCommandLineParser& parser) { return benchOptions(parser).setup.fixtureText; }};
  return runCtl(argc, argv, program);
}

// The tester's operations from a script, on the simulated module, whose
// bench the command line sets up.
#include "BenchOptions.h"
#include "CtlProgram.h"

namespace {

QString applyBenchOptions(const QCommandLineParser& parser) {
  const BenchOptions options = readBenchOptions(parser);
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
      [](const QCommandLineParser& parser) { return readBenchOptions(parser).setup.fixtureText; }};
  return runCtl(argc, argv, program);
}

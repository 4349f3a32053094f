// The tester on the simulated module, with a second window that shows what
// the module holds. The command line sets the simulated bench up.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "BenchOptions.h"
#include "SimulatedBench.h"
#include "SimulatorWindow.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addVersionOption();
  addBenchOptions(parser);
  parser.process(application);
  const BenchOptions options = readBenchOptions(parser);
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "dulo517-sim: %s\n", qPrintable(options.error));
    return 2;
  }
  applyBenchSetup(options.setup, simulatedBench());

  TForm1 Form1;
  Form1.show();
  // A child of the tester window, so it goes when the tester closes.
  SimulatorWindow simulator(simulatedBench(), &Form1);
  simulator.move(Form1.frameGeometry().topRight() + QPoint(8, 0));
  simulator.show();
  return application.exec();
}

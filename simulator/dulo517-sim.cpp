// The tester on the simulated module, with a second window that shows what
// the module holds.
#include <QApplication>

#include "SimulatedBench.h"
#include "SimulatorWindow.h"
#include "Unit1.h"

int main(int /*argc*/, char* argv[]) {
  // The tester takes no command line: Qt sees only the program's name.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  TForm1 Form1;
  Form1.show();
  // A child of the tester window, so it goes when the tester closes.
  SimulatorWindow simulator(simulatedBench(), &Form1);
  simulator.move(Form1.frameGeometry().topRight() + QPoint(8, 0));
  simulator.show();
  return application.exec();
}

// The tester's entry: the window's creation runs the start-up sequence, and
// the program ends when the window closes.
#include <QApplication>

#include "Unit1.h"

int main(int /*argc*/, char* argv[]) {
  // The tester takes no command line: Qt sees only the program's name.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  TForm1 Form1;
  Form1.show();
  return application.exec();
}

// The tester's entry: the window's creation runs the start-up sequence, and
// the program ends when the window closes.
#include <QApplication>

#include "CommandLine.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
  CommandLine commandLine(argc, argv,
                          QStringLiteral("Bench tester for the DULO-517 measuring module on the "
                                         "PC's parallel port."));
  const QCommandLineOption port(
      QStringLiteral("port"),
      QStringLiteral("The parallel port the module is on, such as /dev/parport1 or parport1; "
                     "instead of the environment variable DULO517_PORT. Without either, the "
                     "port at 0x378, else the first port there is."),
      QStringLiteral("device"));
  commandLine.parser().addOption(port);
  if (const auto status = commandLine.parse()) {
    return *status;
  }
  if (commandLine.parser().isSet(port)) {
    const QString device = commandLine.parser().value(port);
    if (device.trimmed().isEmpty()) {
      return commandLine.fail(
          QStringLiteral("--port needs a device, such as /dev/parport1 or parport1"));
    }
    // The driver reads it when it opens the port, at the window's first
    // register cycle.
    qputenv("DULO517_PORT", device.toLocal8Bit());
  }

  // Qt takes its own options out of argc and argv.
  QApplication application(argc, argv);
  TForm1 Form1;
  Form1.show();
  return application.exec();
}

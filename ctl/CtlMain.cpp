// What dulo517ctl and dulo517ctl-sim run: the command line read, the port
// opened, one command carried out, the port closed.
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "CommandLine.h"
#include "CtlCommandLine.h"
#include "CtlCommands.h"
#include "CtlProgram.h"
#include "SettingsLocation.h"
#include "TesterSettings.h"
#include "VicPort.h"

namespace {

// The address the window uses: its settings file's, read the window's way.
// What went wrong with the file is said, and the command goes on.
uint8_t windowAddress() {
  const TesterSettingsRead stored = readTesterSettings(settingsFilePath());
  if (!stored.message.isEmpty()) {
    reportError(stored.message);
  }
  return moduleAddressFromText(stored.settings.address).value_or(0);
}

// Opened before the bus is touched, so that a file that cannot be written
// costs nothing. An existing file is replaced, as a shell's > does.
bool openOutput(const MeasureRequest& request, QFile& output) {
  if (request.outputPath.isEmpty()) {
    return output.open(stdout, QIODevice::WriteOnly);
  }
  output.setFileName(request.outputPath);
  return output.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

int runOnModule(const CtlRequest& request, Dulo517Module& module, QFile& output,
                const StopFlags& stop) {
  switch (request.command) {
    case CtlCommand::Find:
      return runFind();
    case CtlCommand::Status:
      return runStatus(module);
    case CtlCommand::Mode:
      return runMode(module, request.modeByte);
    case CtlCommand::Dac:
      return runDac(module, request.dacCode);
    case CtlCommand::Reset:
      return runReset(module);
    case CtlCommand::Measure:
      return runMeasure(module, request.measure, output, stop);
    case CtlCommand::Plot:
      break;
  }
  return kCommandLineErrorStatus;
}

int runWithPort(int argc, char* argv[], const CtlRequest& request) {
  QCoreApplication application(argc, argv);
  QFile output;
  if (request.command == CtlCommand::Measure && !openOutput(request.measure, output)) {
    return reportError(QStringLiteral("cannot write %1: %2; choose another --output")
                           .arg(request.measure.outputPath, output.errorString()));
  }
  // The settings file is looked for only when no address was given.
  const uint8_t address = request.address ? *request.address : windowAddress();
  const StopFlags& stop = catchStopSignals();
  TVicPort port;
  // The driver has said why on standard error.
  if (!port.OpenDriver()) {
    return kCommandLineErrorStatus;
  }
  Dulo517Module module(address, steadyMilliseconds, sleepingPacing(), &stop.now);
  const int status = runOnModule(request, module, output, stop);
  port.CloseDriver();
  return status;
}

}  // namespace

int reportError(const QString& message) {
  return reportProgramError(QCoreApplication::applicationName(), message);
}

int runCtl(int argc, char* argv[], const CtlProgram& program) {
  const CtlParse parse = parseCtlCommandLine(argumentList(argc, argv), program);
  if (!parse.request) {
    return parse.status;
  }
  if (parse.request->command != CtlCommand::Plot) {
    return runWithPort(argc, argv, *parse.request);
  }
  // A picture in a file needs no display. Without a session's runtime
  // folder, one of the program's own keeps Qt from warning about it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const QTemporaryDir runtimeFolder;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeFolder.isValid()) {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
  }
  QGuiApplication application(argc, argv);
  return runPlot(parse.request->plot);
}

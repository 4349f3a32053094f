// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What dulo517ctl and dulo517ctl-sim run: the command line read, the port
// opened, one command carried out, the port closed.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

// The settings file is looked for only when no address was given.
uint8_t addressOf(const CtlRequest& request) {
  return request.address ? *request.address : windowAddress();
}

int runOnModule(const CtlRequest& request, Dulo517Module& module, OutputStream& output,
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
    case CtlCommand::Stats:
    case CtlCommand::PlanCheck:
    case CtlCommand::Test:
    case CtlCommand::Store:
      break;
  }
  return kCommandLineErrorStatus;
}

int runWithPort(int argc, char* argv[], const CtlRequest& request) {
  QCoreApplication application(argc, argv);
  // Opened before the bus is touched, so that a file that cannot be written
  // costs nothing; emptied only once the module has answered.
  OutputStream output;
  if (request.command == CtlCommand::Measure && !output.open(request.measure.outputPath)) {
    return reportError(output.error() + QStringLiteral("; choose another --output"));
  }
  const uint8_t address = addressOf(request);
  const StopFlags& stop = catchStopSignals();
  TVicPort port;
  // The driver has said why on standard error.
  if (!port.OpenDriver()) {
    return kCommandLineErrorStatus;
  }
  Dulo517Module module(address, steadyMilliseconds, sleepingPacing(), &stop.now);
  const int status = runOnModule(request, module, output, stop);
  port.CloseDriver();
  return statusAfterSignals(stop, status);
}

int runWithoutPort(int argc, char* argv[], const CtlRequest& request) {
  if (request.command == CtlCommand::Stats) {
    const QCoreApplication application(argc, argv);
    return runStats(request.stats);
  }
  // A picture or a certificate in a file needs no display. Without a
  // session's runtime folder, one of the program's own keeps Qt from warning
  // about it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const QTemporaryDir runtimeFolder;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeFolder.isValid()) {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
  }
  const QGuiApplication application(argc, argv);
  return request.command == CtlCommand::Plot ? runPlot(request.plot)
                                             : runStoreCommand(request.store);
}

int runRequest(int argc, char* argv[], const CtlRequest& request) {
  switch (request.command) {
    case CtlCommand::Plot:
    case CtlCommand::Stats:
    case CtlCommand::Store:
      return runWithoutPort(argc, argv, request);
    case CtlCommand::PlanCheck: {
      const QCoreApplication application(argc, argv);
      return runPlanCheck(request.planPath);
    }
    case CtlCommand::Test: {
      // The port opens only once the plan, the serial and the store are good.
      const QCoreApplication application(argc, argv);
      return runTest(request, addressOf(request), catchStopSignals());
    }
    default:
      return runWithPort(argc, argv, request);
  }
}

// Whatever the command, output that could not be written (a full disk, a
// closed pipe) is an error a script must see.
// A command a signal ended keeps its 128 + n.
int checkedStandardOutput(const QString& programName, int status) {
  if ((std::fflush(stdout) == 0 && std::ferror(stdout) == 0) || status > kCommandLineErrorStatus) {
    return status;
  }
  const QString reason = QString::fromLocal8Bit(std::strerror(errno));
  reportProgramError(programName,
                     QStringLiteral("standard output cannot be written: %1").arg(reason));
  return kCommandLineErrorStatus;
}

}  // namespace

int reportError(const QString& message) {
  return reportProgramError(QCoreApplication::applicationName(), message);
}

int runCtl(int argc, char* argv[], const CtlProgram& program) {
  const QStringList arguments = argumentList(argc, argv);
  const QString programName =
      QFileInfo(arguments.value(0, QStringLiteral("dulo517ctl"))).fileName();
  const CtlParse parse = parseCtlCommandLine(arguments, program);
  if (!parse.request) {
    return checkedStandardOutput(programName, parse.status);
  }
  return checkedStandardOutput(programName, runRequest(argc, argv, *parse.request));
}

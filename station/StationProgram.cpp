// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationProgram.h"

#include <QApplication>

#include "CloseOnSignals.h"
#include "CommandLine.h"
#include "Dulo517Module.h"
#include "SettingsLocation.h"
#include "StationWindow.h"
#include "TesterSettings.h"

int runStation(int& argc, char* argv[], StationSetup setup) {
  // Qt takes its own options out of argc and argv.
  QApplication application(argc, argv);
  const TesterSettingsRead tester = readTesterSettings(settingsFilePath());
  if (!tester.message.isEmpty()) {
    printText(stderr, tester.message + QLatin1Char('\n'));
  }
  setup.moduleAddress = moduleAddressFromText(tester.settings.address).value_or(0);
  setup.settingsPath = stationSettingsPath();
  const StationSettings remembered = readStationSettings(setup.settingsPath).settings;
  if (!setup.operatorName.isEmpty()) {
    // With a badge list, the command line signs in as the dialog does: a
    // badge's code becomes its name, and nobody off the list is recorded.
    const SignIn given = signIn(setup.operatorName, remembered.badges);
    if (!given.problem.isEmpty()) {
      return reportCommandLineError(
          QCoreApplication::applicationName(),
          QStringLiteral("--operator %1 is not a badge or a name in the [Badges] list of %2")
              .arg(setup.operatorName, setup.settingsPath));
    }
    setup.operatorName = given.name;
  } else {
    const auto name =
        askOperator(nullptr, remembered.operatorName, remembered.badges, remembered.terminator);
    if (!name) {
      return 0;
    }
    setup.operatorName = *name;
  }
  StationWindow window(setup);
  closeOnStopSignals(window);
  window.show();
  return application.exec();
}

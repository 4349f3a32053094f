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
  if (setup.operatorName.isEmpty()) {
    const StationSettings remembered = readStationSettings(setup.settingsPath).settings;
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

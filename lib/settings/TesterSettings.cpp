#include "TesterSettings.h"

#include "IniFile.h"

namespace {

const QString kSetupSection = QStringLiteral("Setup");
const QString kAddressKey = QStringLiteral("Address");
const QString kDacKey = QStringLiteral("DAC data");

}  // namespace

TesterSettings readTesterSettings(const QString& path) {
  const IniFile file(path);
  const TesterSettings defaults;
  return {file.readString(kSetupSection, kAddressKey, defaults.address),
          file.readString(kSetupSection, kDacKey, defaults.dac)};
}

void writeTesterSettings(const QString& path, const TesterSettings& settings) {
  IniFile(path).writeStrings(kSetupSection,
                             {{kAddressKey, settings.address}, {kDacKey, settings.dac}});
}

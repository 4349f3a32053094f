#include "StationSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "IniFile.h"

namespace {

const QString kSection = QStringLiteral("Station");
const QString kPlanKey = QStringLiteral("Plan");
const QString kOperatorKey = QStringLiteral("Operator");
const QString kDatabaseKey = QStringLiteral("Database");
const QString kGeometryKey = QStringLiteral("Geometry");
const QString kTerminatorKey = QStringLiteral("Terminator");
const QString kFullScreenKey = QStringLiteral("FullScreen");
const QString kWorkOrderKey = QStringLiteral("WorkOrder");

// An unknown terminator is told, and Enter, the scanners' usual, taken.
QString readTerminator(const QString& path, const QString& text, ScanTerminator* terminator) {
  if (text.isEmpty()) {
    return {};
  }
  if (const auto named = scanTerminatorNamed(text)) {
    *terminator = *named;
    return {};
  }
  return QStringLiteral("%1: %2 \"%3\" is none of Enter, Tab, CR+LF: Enter is taken")
      .arg(path, kTerminatorKey, text);
}

}  // namespace

QString stationSettingsPath() {
  const QString configHome =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (configHome.isEmpty()) {
    return {};
  }
  return QDir(configHome).filePath(QStringLiteral("dulo517/station.ini"));
}

StationSettingsRead readStationSettings(const QString& path) {
  StationSettingsRead read;
  if (path.isEmpty()) {
    return read;
  }
  const FileRead file = IniFile(path).read();
  const auto value = [&](const QString& key) {
    return IniFile::valueIn(file.bytes, kSection, key, QString());
  };
  read.settings = {value(kPlanKey), value(kOperatorKey), value(kDatabaseKey),
                   QByteArray::fromBase64(value(kGeometryKey).toLatin1()),
                   value(kFullScreenKey) == QStringLiteral("true")};
  read.settings.workOrder = value(kWorkOrderKey);
  const QString terminatorProblem =
      readTerminator(path, value(kTerminatorKey), &read.settings.terminator);
  if (file.state == FileRead::State::Unreadable) {
    read.message = QStringLiteral("Station settings not read from %1. %2")
                       .arg(QFileInfo(path).absoluteFilePath(), file.reason)
                       .trimmed();
  } else if (!file.notice.isEmpty()) {
    read.message = path + QStringLiteral(": ") + file.notice;
  }
  if (!terminatorProblem.isEmpty()) {
    read.message += (read.message.isEmpty() ? QString() : QStringLiteral("; ")) + terminatorProblem;
  }
  return read;
}

void writeStationSettings(const QString& path, const StationSettings& settings) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  IniFile(path).writeStrings(
      kSection,
      {{kPlanKey, settings.planPath},
       {kOperatorKey, settings.operatorName},
       {kDatabaseKey, settings.database},
       {kGeometryKey, QString::fromLatin1(settings.geometry.toBase64())},
       {kFullScreenKey, settings.fullScreen ? QStringLiteral("true") : QStringLiteral("false")},
       {kTerminatorKey, scanTerminatorName(settings.terminator)},
       {kWorkOrderKey, settings.workOrder}});
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>

#include "IniFile.h"

namespace {

// Maps the station's settings to the keys of one ini section and back. readStationSettings reads
// the file once and picks the values out of those bytes; the terminator, the shifts and the sound
// go through helpers that touch their target only when the whole text is understood, so that a bad
// value leaves the default and adds a line to the message. writeStationSettings puts out its keys
// in the same textual forms, so a change to a key's form has to be made on both sides.
const QString kSection = QStringLiteral("Station");
const QString kPlanKey = QStringLiteral("Plan");
const QString kOperatorKey = QStringLiteral("Operator");
const QString kDatabaseKey = QStringLiteral("Database");
const QString kGeometryKey = QStringLiteral("Geometry");
const QString kTerminatorKey = QStringLiteral("Terminator");
const QString kFullScreenKey = QStringLiteral("FullScreen");
const QString kShiftStartsKey = QStringLiteral("ShiftStarts");
const QString kVerdictSoundKey = QStringLiteral("VerdictSound");
const QString kPassSoundKey = QStringLiteral("PassSound");
const QString kFailSoundKey = QStringLiteral("FailSound");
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

// Takes 6:00 as well as 06:00, with spaces around it, so that a list written as "06:00, 14:00" is
// read too. 25:00 fits neither format and gives none.
std::optional<QTime> timeOfDay(const QString& text) {
  for (const QString& format : {QStringLiteral("H:mm"), QStringLiteral("HH:mm")}) {
    const QTime time = QTime::fromString(text.trimmed(), format);
    if (time.isValid()) {
      return time;
    }
  }
  return std::nullopt;
}

// A list with one time that is none is told whole, and one shift taken,
// rather than shifts the line does not work.
QString readShiftStarts(const QString& path, const QString& text, QList<QTime>* starts) {
  // A missing key arrives here as an empty text and leaves the list empty, which is not an error.
  if (text.isEmpty()) {
    return {};
  }
  QList<QTime> read;
  for (const QString& part : text.split(QLatin1Char(','))) {
    const auto time = timeOfDay(part);
    // An empty part is no time either: "06:00,14:00," splits into three parts, and the last one
    // refuses the list.
    if (!time) {
      return QStringLiteral(
                 "%1: %2 \"%3\" is not a list of times such as 06:00,14:00,22:00: one shift a "
                 "day is taken")
          .arg(path, kShiftStartsKey, text);
    }
    // 6:00 and 06:00 are the same time and are kept once; a shift would otherwise begin twice and
    // have no length.
    if (!read.contains(*time)) {
      read.append(*time);
    }
  }
  // The list may be written in any order: 22:00,06:00,14:00 becomes 06:00,14:00,22:00, the order
  // StationSettings promises.
  std::sort(read.begin(), read.end());
  *starts = read;
  return {};
}

// An unknown choice is told, and silence taken.
QString readSound(const QString& path, const QString& text, VerdictSoundKind* kind) {
  if (text.isEmpty()) {
    return {};
  }
  if (const auto named = verdictSoundKindNamed(text)) {
    *kind = *named;
    return {};
  }
  return QStringLiteral("%1: %2 \"%3\" is none of off, bell, files: off is taken")
      .arg(path, kVerdictSoundKey, text);
}

}  // namespace

QString stationSettingsPath() {
  const QString configHome =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // An empty path is passed on as it is: readStationSettings answers it with the defaults, and the
  // window then writes nothing.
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
  // One read serves all the keys, so that the values come from the same state of the file even
  // when it is replaced meanwhile.
  const FileRead file = IniFile(path).read();
  const auto value = [&](const QString& key) {
    return IniFile::valueIn(file.bytes, kSection, key, QString());
  };
  // These values fill the members in the order StationSettings declares them: plan, operator,
  // database, geometry, full screen. A member put in ahead of them would shift the rest. The
  // geometry is binary and so kept as Base64; only the word true turns full screen on, anything
  // else leaves it off.
  read.settings = {value(kPlanKey), value(kOperatorKey), value(kDatabaseKey),
                   QByteArray::fromBase64(value(kGeometryKey).toLatin1()),
                   value(kFullScreenKey) == QStringLiteral("true")};
  read.settings.workOrder = value(kWorkOrderKey);
  read.settings.sound.passFile = value(kPassSoundKey);
  read.settings.sound.failFile = value(kFailSoundKey);
  BadgesRead badges = readBadges(file.bytes, path);
  read.settings.badges = std::move(badges.badges);
  // The helpers fill read.settings while this list is built. Each gives an empty text when it has
  // nothing to tell, and those are taken out below.
  QStringList problems{readTerminator(path, value(kTerminatorKey), &read.settings.terminator),
                       readShiftStarts(path, value(kShiftStartsKey), &read.settings.shiftStarts),
                       readSound(path, value(kVerdictSoundKey), &read.settings.sound.kind),
                       badges.message};
  problems.removeAll(QString());
  if (file.state == FileRead::State::Unreadable) {
    read.message = QStringLiteral("Station settings not read from %1. %2")
                       .arg(QFileInfo(path).absoluteFilePath(), file.reason)
                       .trimmed();
  } else if (!file.notice.isEmpty()) {
    read.message = path + QStringLiteral(": ") + file.notice;
  }
  // What happened to the file itself comes ahead of the complaints about single values.
  if (!read.message.isEmpty()) {
    problems.prepend(read.message);
  }
  read.message = problems.join(QStringLiteral("; "));
  return read;
}

void writeStationSettings(const QString& path, const StationSettings& settings) {
  // The folder may not be there yet at a first start, and the file needs it.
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

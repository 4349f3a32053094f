// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SiteSettings.h"

#include <QDir>
#include <QStandardPaths>
#include <cmath>

#include "IniFile.h"

namespace {

// Layers a site-wide file and a bench's file into one settings result, with a line of text for
// each value or file that is refused. Settings go through readFile once per file, and the later
// call overwrites what the earlier one set. Locks take a separate route in which the bench's file
// is read only to report its lock keys. The two routes treat bad input in opposite ways: a refused
// setting leaves the value as it was, while a refused lock value locks.
const QString kSection = QStringLiteral("Site");
// Longer than any address a certificate's header has room for.
constexpr qsizetype kLongestText = 300;
// Beyond this an oscillator is no reference.
constexpr double kMostReferencePpm = 10000.0;

// Character by character, not by UTF-16 unit: half of a character beyond
// the first plane is no printable character.
bool isPlainText(const QString& text) {
  const QList<uint> characters = text.toUcs4();
  for (const uint c : characters) {
    if (!QChar::isPrint(c)) {
      return false;
    }
  }
  // The limit counts whole characters, since toUcs4 joins a surrogate pair into one: 300
  // characters beyond the first plane are 600 UTF-16 units and still pass.
  return characters.size() <= kLongestText;
}

// An empty value states nothing, as an empty accuracy does: a bench's file
// with the key left blank keeps the site's.
void readText(const QByteArray& bytes, const QString& path, const QString& key, QString& value,
              QStringList& problems) {
  const QString text = IniFile::valueIn(bytes, kSection, key, QString());
  if (text.isEmpty()) {
    return;
  }
  // A refused text leaves value alone, so a bad issuer_name in the bench's file keeps the one
  // already read from the site's file.
  if (isPlainText(text)) {
    value = text;
  } else {
    problems << QStringLiteral(
                    "%1: %2 is not used: it holds a character that cannot be printed, "
                    "or more than %3 characters")
                    .arg(path, key)
                    .arg(kLongestText);
  }
}

// Both fields are set together and only after every check, so a refused value never disturbs an
// earlier good one: with 20 in the site's file and 0 in the bench's, 20 stays, still marked as
// stated, and one problem is added.
void readAccuracy(const QByteArray& bytes, const QString& path, SiteSettings& settings,
                  QStringList& problems) {
  const QString key = QStringLiteral("reference_accuracy_ppm");
  const QString text = IniFile::valueIn(bytes, kSection, key, QString());
  if (text.isEmpty()) {
    return;
  }
  bool ok = false;
  const double ppm = text.toDouble(&ok);
  if (!ok || !std::isfinite(ppm) || ppm <= 0 || ppm > kMostReferencePpm) {
    problems << QStringLiteral("%1: %2 is not used: \"%3\" is not a number above 0 and at most %4")
                    .arg(path, key, text)
                    .arg(kMostReferencePpm);
    return;
  }
  settings.referenceAccuracyPpm = ppm;
  settings.referenceAccuracyStated = true;
}

void readFile(const QString& path, SiteSettings& settings, QStringList& problems) {
  if (path.isEmpty()) {
    return;
  }
  const FileRead file = IniFile(path).readAsIs();
  if (file.state == FileRead::State::Missing) {
    return;
  }
  if (file.state == FileRead::State::Unreadable) {
    problems << QStringLiteral("%1 is not read: %2").arg(path, file.reason);
    return;
  }
  readText(file.bytes, path, QStringLiteral("issuer_name"), settings.issuerName, problems);
  readText(file.bytes, path, QStringLiteral("issuer_address"), settings.issuerAddress, problems);
  readText(file.bytes, path, QStringLiteral("test_location"), settings.testLocation, problems);
  readAccuracy(file.bytes, path, settings, problems);
}

const QString kLockPlanKey = QStringLiteral("lock_plan");
const QString kLockDatabaseKey = QStringLiteral("lock_database");

// Only a missing key, a blank value or "false" in any case leaves the lock open. "TRUE" locks
// silently; "yes" locks too, but adds a problem.
bool readLock(const QByteArray& bytes, const QString& path, const QString& key,
              QStringList& problems) {
  const QString text = IniFile::valueIn(bytes, kSection, key, QString());
  if (text.isEmpty() || text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) {
    return false;
  }
  if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) != 0) {
    problems
        << QStringLiteral("%1: %2 \"%3\" is neither true nor false: locked").arg(path, key, text);
  }
  return true;
}

void readSiteLockFile(const QString& path, SiteLocksRead& read) {
  const FileRead file = IniFile(path).readAsIs();
  if (file.state == FileRead::State::Missing) {
    return;
  }
  if (file.state == FileRead::State::Unreadable) {
    // Neither key can be known here, so both locks are set before returning; the defaults would
    // leave both open.
    read.locks = {true, true};
    read.problems << QStringLiteral("%1 is not read: %2: the plan and the database are locked")
                         .arg(path, file.reason);
    return;
  }
  read.locks.plan = readLock(file.bytes, path, kLockPlanKey, read.problems);
  read.locks.database = readLock(file.bytes, path, kLockDatabaseKey, read.problems);
}

// Only said, so that the bench user learns why the key changes nothing.
void tellBenchLocks(const QString& path, const QString& siteFile, QStringList& problems) {
  const QByteArray bytes = IniFile(path).readAsIs().bytes;
  for (const QString& key : {kLockPlanKey, kLockDatabaseKey}) {
    // Any value is reported, "false" included, since a bench user may expect it to lift the site's
    // lock.
    if (!IniFile::valueIn(bytes, kSection, key, QString()).isEmpty()) {
      problems << QStringLiteral("%1: %2 is not used: only %3 locks").arg(path, key, siteFile);
    }
  }
}

}  // namespace

SiteSettingsRead readSiteSettings(const QString& siteFile, const QString& benchFile) {
  SiteSettingsRead read;
  // The order of these two calls is the precedence: the bench's file must come second. If the
  // site's file gives an issuer and a location and the bench's only an issuer, the result has the
  // bench's issuer and the site's location.
  readFile(siteFile, read.settings, read.problems);
  readFile(benchFile, read.settings, read.problems);
  return read;
}

SiteSettingsRead readSiteSettings() {
  return readSiteSettings(kSiteSettingsFile, benchSiteSettingsPath());
}

QString benchSiteSettingsPath() {
  const QString configHome =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // Without a home there is no bench's file: not one in the current folder.
  return configHome.isEmpty() ? QString()
                              : QDir(configHome).filePath(QStringLiteral("dulo517/site.ini"));
}

// With an empty siteFile both locks stay open, whatever the bench's file says.
SiteLocksRead readSiteLocks(const QString& siteFile, const QString& benchFile) {
  SiteLocksRead read;
  if (!siteFile.isEmpty()) {
    readSiteLockFile(siteFile, read);
  }
  if (!benchFile.isEmpty()) {
    tellBenchLocks(benchFile, siteFile, read.problems);
  }
  return read;
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What a site states on its certificates and what its uncertainty budget
// takes: who issues the certificates and from where, where units are tested,
// and how accurate the module's reference oscillator is said to be. Kept in
// site.ini, section Site: the site-wide file in /etc/dulo517, which its
// administrator keeps, and a bench's own file in ~/.config/dulo517, each of
// whose keys takes the place of the site's. Only ever read.
#pragma once

#include <QString>
#include <QStringList>

// The site-wide file, which a certificate names where it lacks a setting.
inline const QString kSiteSettingsFile = QStringLiteral("/etc/dulo517/site.ini");

// A crystal oscillator's usual stated tolerance, taken when the site states
// none: the reference's share of a frequency's uncertainty.
constexpr double kDefaultReferenceAccuracyPpm = 50.0;

struct SiteSettings {
  // Empty when neither file gives one: a certificate says so in its place.
  QString issuerName;
  QString issuerAddress;
  QString testLocation;
  // The reference oscillator's stated accuracy, +/- parts per million.
  double referenceAccuracyPpm = kDefaultReferenceAccuracyPpm;
  // Whether referenceAccuracyPpm came from a file rather than the default.
  bool referenceAccuracyStated = false;
};

struct SiteSettingsRead {
  SiteSettings settings;
  // One line each: a file that could not be read, a value that was refused
  // (and so left at the other file's or the default).
  QStringList problems;
};

// What the administrator locks at the stations' menus. A lock is an access
// control, so only the site-wide file sets one: the bench's file is the
// bench user's to write, and a lock key in it neither locks nor unlocks.
struct SiteLocks {
  bool plan = false;
  bool database = false;
};

struct SiteLocksRead {
  SiteLocks locks;
  // One line each: a lock key in the bench's file, a value that is neither
  // true nor false, a site file that cannot be read.
  QStringList problems;
};

// The site's file, then the bench's over it; a missing file (or an empty
// path) is no problem.
SiteSettingsRead readSiteSettings(const QString& siteFile, const QString& benchFile);

// The same from /etc/dulo517/site.ini and site.ini in ~/.config/dulo517
// (after XDG_CONFIG_HOME).
SiteSettingsRead readSiteSettings();

// site.ini in ~/.config/dulo517 (after XDG_CONFIG_HOME); empty without a
// home.
QString benchSiteSettingsPath();

// lock_plan and lock_database from the site's file (section Site, true or
// false). A value that is neither, or a site file that exists but cannot be
// read, locks: an access control that cannot be read fails closed.
SiteLocksRead readSiteLocks(const QString& siteFile, const QString& benchFile);

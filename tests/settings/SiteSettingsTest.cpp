// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The site's settings for certificates: the site-wide file, the bench's own
// over it key by key, values that are refused (each named, the other file's
// value or the default kept), and a file that cannot be read. The menu locks
// come from the site-wide file alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <optional>

#include "FileBytes.h"
#include "SiteSettings.h"

namespace {

// A literal's bytes, NUL bytes in it too.
template <size_t N>
QByteArray bytes(const char (&text)[N]) {
  return {text, static_cast<qsizetype>(N - 1)};
}

struct Case {
  const char* name;
  // A file's content; none: no such file.
  std::optional<QByteArray> site;
  std::optional<QByteArray> bench;
  QString issuerName;
  QString issuerAddress;
  QString testLocation;
  double referenceAccuracyPpm;
  bool referenceAccuracyStated;
  // Which file, and which key if any, each problem names, in order.
  QStringList problems;
};

// Which file (site, bench) and key each problem names.
QStringList named(const QStringList& problems, const QString& siteFile, const QString& benchFile) {
  QStringList names;
  for (const QString& problem : problems) {
    QString name = problem.startsWith(siteFile)    ? QStringLiteral("site")
                   : problem.startsWith(benchFile) ? QStringLiteral("bench")
                                                   : problem;
    for (const char* key :
         {"issuer_name", "issuer_address", "test_location", "reference_accuracy_ppm"}) {
      if (problem.contains(QLatin1String(key) + QStringLiteral(" is not used"))) {
        name += QLatin1Char(' ') + QLatin1String(key);
      }
    }
    names << name;
  }
  return names;
}

TEST(SiteSettingsTest, TheBenchsKeysTakeTheSitesPlaceAndRefusedValuesAreNamed) {
  constexpr double kDefault = kDefaultReferenceAccuracyPpm;
  const Case cases[] = {
      {"no file at all", std::nullopt, std::nullopt, "", "", "", kDefault, false, {}},
      {"site only",
       bytes("[Site]\nissuer_name = ACME Test Lab\nissuer_address=1 Main St, Springfield\n"
             "test_location=Line 2\nreference_accuracy_ppm=2.5\n"),
       std::nullopt,
       "ACME Test Lab",
       "1 Main St, Springfield",
       "Line 2",
       2.5,
       true,
       {}},
      {"bench over site, key by key",
       bytes("[Site]\nissuer_name=ACME Test Lab\ntest_location=Line 2\n"
             "reference_accuracy_ppm=50\n"),
       bytes("[site]\ntest_location=Bench 7, Line 2\nreference_accuracy_ppm=0.5\n"),
       "ACME Test Lab",
       "",
       "Bench 7, Line 2",
       0.5,
       true,
       {}},
      // An empty key in the bench's file states nothing: the site's stays.
      {"an empty bench key",
       bytes("[Site]\nissuer_name=ACME Test Lab\nreference_accuracy_ppm=5\n"),
       bytes("[Site]\nissuer_name=\nreference_accuracy_ppm=\n"),
       "ACME Test Lab",
       "",
       "",
       5,
       true,
       {}},
      // Beyond Unicode's first plane, a character is text as any other.
      {"a name in any script",
       bytes("[Site]\nissuer_name=株式会社𠮷野 Test\n"),
       std::nullopt,
       QStringLiteral("株式会社𠮷野 Test"),
       "",
       "",
       kDefault,
       false,
       {}},
      {"refused values",
       bytes("[Site]\nissuer_name=ACME Test Lab\ntest_location=Line 2\n"
             "reference_accuracy_ppm=2\n"),
       bytes("[Site]\nissuer_name=ACME\x01Lab\ntest_location=Line \xE2\x80\xAE"
             "2\nissuer_address=") +
           QByteArray(301, 'a') + bytes("\nreference_accuracy_ppm=50ppm\n"),
       "ACME Test Lab",
       "",
       "Line 2",
       2,
       true,
       {"bench issuer_name", "bench issuer_address", "bench test_location",
        "bench reference_accuracy_ppm"}},
      {"accuracies no reference has",
       bytes("[Site]\nreference_accuracy_ppm=0\n"),
       bytes("[Site]\nreference_accuracy_ppm=nan\n"),
       "",
       "",
       "",
       kDefault,
       false,
       {"site reference_accuracy_ppm", "bench reference_accuracy_ppm"}},
      // Saved "in Unicode" by an editor: UTF-16.
      {"an unreadable site file",
       bytes("\xFF\xFE[\0S\0i\0t\0e\0]\0"),
       bytes("[Site]\nissuer_name=Bench Lab\n"),
       "Bench Lab",
       "",
       "",
       kDefault,
       false,
       {"site"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QTemporaryDir folder;
    const QString siteFile = folder.filePath(QStringLiteral("etc/site.ini"));
    const QString benchFile = folder.filePath(QStringLiteral("config/site.ini"));
    QDir(folder.path()).mkpath(QStringLiteral("etc"));
    QDir(folder.path()).mkpath(QStringLiteral("config"));
    if (c.site) {
      writeAll(siteFile, *c.site);
    }
    if (c.bench) {
      writeAll(benchFile, *c.bench);
    }
    const SiteSettingsRead read = readSiteSettings(siteFile, benchFile);
    EXPECT_EQ(read.settings.issuerName.toStdString(), c.issuerName.toStdString());
    EXPECT_EQ(read.settings.issuerAddress.toStdString(), c.issuerAddress.toStdString());
    EXPECT_EQ(read.settings.testLocation.toStdString(), c.testLocation.toStdString());
    EXPECT_EQ(read.settings.referenceAccuracyPpm, c.referenceAccuracyPpm);
    EXPECT_EQ(read.settings.referenceAccuracyStated, c.referenceAccuracyStated);
    EXPECT_EQ(named(read.problems, siteFile, benchFile).join(QLatin1Char('|')).toStdString(),
              c.problems.join(QLatin1Char('|')).toStdString())
        << read.problems.join(QLatin1Char('\n')).toStdString();
  }
}

// A lock key in the bench's file neither locks nor unlocks, and is told; a
// lock the site's file states unclearly, or cannot be read, holds.
TEST(SiteSettingsTest, OnlyTheSitesFileLocks) {
  const struct {
    const char* name;
    std::optional<QByteArray> site;
    std::optional<QByteArray> bench;
    bool plan;
    bool database;
    QStringList problems;
  } cases[] = {
      {"no file", std::nullopt, std::nullopt, false, false, {}},
      {"the site locks",
       bytes("[Site]\nlock_plan = true\nlock_database=TRUE\n"),
       std::nullopt,
       true,
       true,
       {}},
      {"the bench would lock",
       bytes("[Site]\nissuer_name=ACME\n"),
       bytes("[Site]\nlock_plan=true\nlock_database=true\n"),
       false,
       false,
       {"bench lock_plan", "bench lock_database"}},
      {"the bench would unlock",
       bytes("[Site]\nlock_plan=true\nlock_database=false\n"),
       bytes("[Site]\nlock_plan=false\n"),
       true,
       false,
       {"bench lock_plan"}},
      {"a value the site states unclearly",
       bytes("[Site]\nlock_plan=yes\n"),
       std::nullopt,
       true,
       false,
       {"site lock_plan"}},
      {"an unreadable site file",
       bytes("\xFF\xFE[\0S\0i\0t\0e\0]\0"),
       std::nullopt,
       true,
       true,
       {"site"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QTemporaryDir folder;
    const QString siteFile = folder.filePath(QStringLiteral("site.ini"));
    const QString benchFile = folder.filePath(QStringLiteral("bench-site.ini"));
    if (c.site) {
      writeAll(siteFile, *c.site);
    }
    if (c.bench) {
      writeAll(benchFile, *c.bench);
    }
    const SiteLocksRead read = readSiteLocks(siteFile, benchFile);
    EXPECT_EQ(read.locks.plan, c.plan);
    EXPECT_EQ(read.locks.database, c.database);
    QStringList named;
    for (const QString& problem : read.problems) {
      QString name = problem.startsWith(benchFile)  ? QStringLiteral("bench")
                     : problem.startsWith(siteFile) ? QStringLiteral("site")
                                                    : problem;
      for (const char* key : {"lock_plan", "lock_database"}) {
        if (problem.contains(QLatin1String(key))) {
          name += QLatin1Char(' ') + QLatin1String(key);
        }
      }
      named << name;
    }
    EXPECT_EQ(named.join(QLatin1Char('|')).toStdString(),
              c.problems.join(QLatin1Char('|')).toStdString())
        << read.problems.join(QLatin1Char('\n')).toStdString();
  }
}

}  // namespace

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the settings file lives, on real folders: as the user nobody when the
// tests run as root, since root may write anywhere.
#include "SettingsLocation.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <ostream>
#include <string>

#include "ChildProcess.h"
#include "InstalledProgram.h"
#include "TesterSettings.h"

namespace {

void setMode(const QString& path, mode_t mode) {
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

std::optional<QByteArray> contentOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  return file.readAll();
}

enum class Place { Beside, Config };

struct Machine {
  const char* name;
  // Installed: the tester's library folder beside the program's holds the
  // driver libraries.
  bool installed;
  bool programFolderWritable;
  // Mode of dulo517.ini beside the executable, if there is one.
  std::optional<mode_t> besideMode;
  // Mode of the site-wide dulo517.ini, if there is one.
  std::optional<mode_t> siteMode;
  // Content of dulo517.ini in the configuration folder, if there is one.
  std::optional<QByteArray> configFile;
  // Whether the configuration folder can be made.
  bool configHomeWritable;
  Place expected;
  // What the configuration folder holds afterwards: nothing when missing.
  std::optional<QByteArray> configAfter;
};

void PrintTo(const Machine& machine, std::ostream* out) { *out << machine.name; }

const QByteArray kBeside = "; beside the executable\n[Setup]\nAddress=16\n";
const QByteArray kSite = "; the site's defaults\n[Setup]\nAddress=48\nDAC data=1000\n";
const QByteArray kInConfig = "[Setup]\nAddress=32\n";
constexpr std::nullopt_t kNone = std::nullopt;

const Machine kMachines[] = {
    {"BuildFolder", false, true, kNone, kNone, kNone, true, Place::Beside, kNone},
    {"BuildFolderWithFile", false, true, 0644, kNone, kNone, true, Place::Beside, kNone},
    {"WritableFolderWinsOverConfig", false, true, 0644, kNone, kInConfig, true, Place::Beside,
     kInConfig},
    {"ReadOnlyFileInWritableFolder", false, true, 0444, kNone, kNone, true, Place::Beside, kNone},
    {"WritableFileInReadOnlyFolder", false, false, 0666, kNone, kNone, true, Place::Beside, kNone},
    {"OwnFolderNotWritable", false, false, kNone, kNone, kNone, true, Place::Config, kNone},
    {"OwnFolderNotWritableWithFile", false, false, 0444, kNone, kNone, true, Place::Config,
     kBeside},
    {"OwnFolderNotWritableNorConfig", false, false, 0444, kNone, kNone, false, Place::Beside,
     kNone},
    // The site's defaults are the installed programs'.
    {"OwnFolderNotWritableIgnoresTheSiteFile", false, false, kNone, 0644, kNone, true,
     Place::Config, kNone},
    {"InstalledWithoutFile", true, false, kNone, kNone, kNone, true, Place::Config, kNone},
    {"InstalledStartsFromTheSiteFile", true, false, kNone, 0644, kNone, true, Place::Config, kSite},
    {"InstalledIgnoresTheFileBesideIt", true, false, 0444, kNone, kNone, true, Place::Config,
     kNone},
    {"InstalledWithUnreadableSiteFile", true, false, kNone, 0000, kNone, true, Place::Config,
     kNone},
    {"UsersFileWinsOverTheSiteFile", true, false, kNone, 0644, kInConfig, true, Place::Config,
     kInConfig},
    // Saving will say why it cannot; the site's file is never the one written.
    {"NeitherWritable", true, false, 0444, 0644, kNone, false, Place::Config, kNone},
    {"NeitherWritableWithoutFile", true, false, kNone, kNone, kNone, false, Place::Config, kNone},
    // An installed program in a folder its user may write, as root may
    // /usr/bin: the file stays out of it all the same.
    {"InstalledInWritableFolder", true, true, kNone, kNone, kNone, true, Place::Config, kNone},
    {"InstalledInWritableFolderWithFile", true, true, 0666, kNone, kNone, true, Place::Config,
     kNone},
};

class SettingsLocationTest : public testing::TestWithParam<Machine> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    setMode(m_dir.path(), 0777);
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("home"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("etc"));
  }

  void TearDown() override {
    // Let the temporary folder be removed.
    setMode(programFolder(), 0777);
    setMode(configHome(), 0777);
  }

  QString programFolder() const { return m_dir.filePath("bin"); }
  QString configHome() const { return m_dir.filePath("home"); }
  QString configFolder() const { return m_dir.filePath("home/dulo517"); }
  QString beside() const { return m_dir.filePath("bin/dulo517.ini"); }
  QString inConfig() const { return m_dir.filePath("home/dulo517/dulo517.ini"); }
  QString siteFolder() const { return m_dir.filePath("etc"); }
  QString site() const { return m_dir.filePath("etc/dulo517.ini"); }

  QTemporaryDir m_dir;
};

TEST_P(SettingsLocationTest, ChoosesTheWritablePlaceAndKeepsWhatIsStored) {
  const Machine& machine = GetParam();
  if (machine.installed) {
    makeLookInstalled(programFolder());
  }
  if (machine.besideMode) {
    writeAll(beside(), kBeside);
    setMode(beside(), *machine.besideMode);
  }
  if (machine.siteMode) {
    writeAll(site(), kSite);
    setMode(site(), *machine.siteMode);
  }
  if (machine.configFile) {
    ASSERT_TRUE(QDir().mkpath(configFolder()));
    setMode(configFolder(), 0777);
    writeAll(inConfig(), *machine.configFile);
    setMode(inConfig(), 0666);
  }
  setMode(programFolder(), machine.programFolderWritable ? 0777 : 0555);
  setMode(configHome(), machine.configHomeWritable ? 0777 : 0555);
  const std::optional<QByteArray> besideBefore = contentOf(beside());
  const std::optional<QByteArray> siteBefore = contentOf(site());

  child::run(child::becomeOrdinaryUser, [&] {
    const QString path = settingsFilePath(programFolder(), configFolder(), siteFolder());

    EXPECT_EQ(path, machine.expected == Place::Beside ? beside() : inConfig());
    EXPECT_EQ(contentOf(inConfig()), machine.configAfter);
    if (machine.expected == Place::Config) {
      EXPECT_TRUE(QFileInfo(configFolder()).isDir() || !machine.configHomeWritable);
    }
  });

  // The copy beside the executable and the site's defaults are never changed.
  EXPECT_EQ(contentOf(beside()), besideBefore);
  EXPECT_EQ(contentOf(site()), siteBefore);
}

INSTANTIATE_TEST_SUITE_P(Machines, SettingsLocationTest, testing::ValuesIn(kMachines),
                         [](const auto& info) { return std::string(info.param.name); });

struct Saver {
  const char* name;
  child::Preparation become;
};

void PrintTo(const Saver& saver, std::ostream* out) { *out << saver.name; }

const Saver kSavers[] = {{"TheTestsUser", child::nothingToPrepare},
                         {"AnOrdinaryUser", child::becomeOrdinaryUser}};

class SiteFileSaveTest : public testing::TestWithParam<Saver> {};

struct stat statusOf(const QString& path) {
  struct stat status {};
  EXPECT_EQ(stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
  return status;
}

// Where the user could write the site's file, and a read of a user's file
// would put a copy of the user's own beside it back into it, as after a write
// cut short, saving still writes the user's file alone.
TEST_P(SiteFileSaveTest, WritesTheUsersFileAndNeverTheSites) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* folder : {".", "bin", "etc", "home"}) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
    setMode(dir.filePath(folder), 0777);
  }
  makeLookInstalled(dir.filePath("bin"));
  const QString site = dir.filePath("etc/dulo517.ini");
  const QString keptCopy = dir.filePath("etc/.dulo517.ini.dulo517-old");
  writeAll(site, kSite);
  setMode(site, 0666);
  const struct stat before = statusOf(site);

  child::run(GetParam().become, [&] {
    writeAll(keptCopy, QByteArray::number(static_cast<qulonglong>(before.st_dev)) + ' ' +
                           QByteArray::number(static_cast<qulonglong>(before.st_ino)) +
                           "\n[Setup]\nAddress=99\n");
    setMode(keptCopy, 0600);
    const QString configFolder = dir.filePath("home/dulo517");
    const QString path = settingsFilePath(dir.filePath("bin"), configFolder, dir.filePath("etc"));
    ASSERT_EQ(path, QDir(configFolder).filePath("dulo517.ini"));
    EXPECT_EQ(readTesterSettings(path).settings.address, "48");

    writeTesterSettings(path, {"32", "2048"});

    // From now on the user's own file wins.
    EXPECT_EQ(settingsFilePath(dir.filePath("bin"), configFolder, dir.filePath("etc")), path);
    const TesterSettings saved = readTesterSettings(path).settings;
    EXPECT_EQ(saved.address, "32");
    EXPECT_EQ(saved.dac, "2048");
    EXPECT_TRUE(QFileInfo::exists(keptCopy));
  });

  EXPECT_EQ(contentOf(site), kSite);
  const struct stat after = statusOf(site);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

INSTANTIATE_TEST_SUITE_P(Savers, SiteFileSaveTest, testing::ValuesIn(kSavers),
                         [](const auto& info) { return std::string(info.param.name); });

// Opened to be copied, a named pipe would hold the start-up until something
// wrote into it; it holds no settings to start from.
TEST(SettingsLocationOfPipeTest, NamedPipeBesideAnInstalledProgramIsNotWaitedOn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  setMode(dir.path(), 0777);
  ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
  ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("bin/dulo517.ini")).constData(), 0666), 0);
  setMode(dir.filePath("bin"), 0555);
  const QString configFolder = dir.filePath("home/dulo517");

  child::run(child::becomeOrdinaryUser, [&] {
    EXPECT_EQ(settingsFilePath(dir.filePath("bin"), configFolder, dir.filePath("etc")),
              QDir(configFolder).filePath("dulo517.ini"));
    EXPECT_TRUE(QDir(configFolder).isEmpty());
  });

  setMode(dir.filePath("bin"), 0777);
}

}  // namespace

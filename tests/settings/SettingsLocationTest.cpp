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
const QByteArray kInConfig = "[Setup]\nAddress=32\n";

const Machine kMachines[] = {
    {"BuildFolder", false, true, std::nullopt, std::nullopt, true, Place::Beside, std::nullopt},
    {"BuildFolderWithFile", false, true, 0644, std::nullopt, true, Place::Beside, std::nullopt},
    {"WritableFolderWinsOverConfig", false, true, 0644, kInConfig, true, Place::Beside, kInConfig},
    {"ReadOnlyFileInWritableFolder", false, true, 0444, std::nullopt, true, Place::Beside,
     std::nullopt},
    {"WritableFileInReadOnlyFolder", false, false, 0666, std::nullopt, true, Place::Beside,
     std::nullopt},
    {"OwnFolderNotWritable", false, false, std::nullopt, std::nullopt, true, Place::Config,
     std::nullopt},
    {"InstalledWithoutFile", true, false, std::nullopt, std::nullopt, true, Place::Config,
     std::nullopt},
    {"InstalledWithFile", true, false, 0444, std::nullopt, true, Place::Config, kBeside},
    {"InstalledWithUnreadableFile", true, false, 0000, std::nullopt, true, Place::Config,
     std::nullopt},
    {"ConfigFileWins", true, false, 0444, kInConfig, true, Place::Config, kInConfig},
    {"NeitherWritable", true, false, 0444, std::nullopt, false, Place::Beside, std::nullopt},
    {"NeitherWritableWithoutFile", true, false, std::nullopt, std::nullopt, false, Place::Config,
     std::nullopt},
    // An installed program in a folder its user may write, as root may
    // /usr/bin: the file stays out of it all the same.
    {"InstalledInWritableFolder", true, true, std::nullopt, std::nullopt, true, Place::Config,
     std::nullopt},
    {"InstalledInWritableFolderWithFile", true, true, 0666, std::nullopt, true, Place::Config,
     kBeside},
};

class SettingsLocationTest : public testing::TestWithParam<Machine> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    setMode(m_dir.path(), 0777);
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("home"));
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

  QTemporaryDir m_dir;
};

TEST_P(SettingsLocationTest, ChoosesTheWritablePlaceAndKeepsWhatIsStored) {
  const Machine& machine = GetParam();
  if (machine.installed) {
    const QString drivers = QDir(programFolder()).filePath(DULO517_INSTALLED_DRIVER_DIR);
    ASSERT_TRUE(QDir().mkpath(drivers));
    writeAll(QDir(drivers).filePath("libportlib_simulated.so"), "");
  }
  if (machine.besideMode) {
    writeAll(beside(), kBeside);
    setMode(beside(), *machine.besideMode);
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

  child::run(child::becomeOrdinaryUser, [&] {
    const QString path = settingsFilePath(programFolder(), configFolder());

    EXPECT_EQ(path, machine.expected == Place::Beside ? beside() : inConfig());
    EXPECT_EQ(contentOf(inConfig()), machine.configAfter);
    if (machine.expected == Place::Config) {
      EXPECT_TRUE(QFileInfo(configFolder()).isDir() || !machine.configHomeWritable);
    }
  });

  // The copy beside the executable is never changed.
  EXPECT_EQ(contentOf(beside()), besideBefore);
}

INSTANTIATE_TEST_SUITE_P(Machines, SettingsLocationTest, testing::ValuesIn(kMachines),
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
    EXPECT_EQ(settingsFilePath(dir.filePath("bin"), configFolder),
              QDir(configFolder).filePath("dulo517.ini"));
    EXPECT_TRUE(QDir(configFolder).isEmpty());
  });

  setMode(dir.filePath("bin"), 0777);
}

}  // namespace

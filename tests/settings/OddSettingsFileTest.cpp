// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files that are no plain file of the user's: links, named pipes,
// devices, sockets, a byte order mark. Each is read at start and written at
// close as the window does, with the outcome decided for it; and each, as the
// site-wide defaults, is only read.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "ChildProcess.h"
#include "FileBytes.h"
#include "IniFile.h"
#include "InstalledProgram.h"
#include "SettingsLocation.h"
#include "TesterSettings.h"

namespace {

const QByteArray kStored = "[Setup]\nAddress=16\nDAC data=1000\n";
const TesterSettings kClosing{"32", "2048"};
const QByteArray kWritten = "[Setup]\nAddress=32\nDAC data=2048\n";
const QByteArray kByteOrderMark = "\xEF\xBB\xBF";
const char* const kNotFollowed = "It is a link of another user, which is not followed.";
const char* const kNotUtf8 = "It is not UTF-8 text (UTF-16, perhaps): save it as UTF-8.";
// The stored keys, then a comment that takes the file past 1 MiB.
const QByteArray kLarge = kStored + "; " + QByteArray(1 << 20, 'x') + "\n";
// As an editor saves it "in Unicode": UTF-16, little end first, with its mark.
const QByteArray kUtf16 =
    "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(QString::fromLatin1(kStored).utf16()),
                            kStored.size() * 2);
// As old Mac editors end lines.
const QByteArray kLoneCr = QByteArray(kStored).replace('\n', '\r');

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The settings file's path and another file, in a folder of its own, that a
// link may lead to.
struct Place {
  QString folder;

  QString settings() const { return folder + "/dulo517.ini"; }
  QString target() const { return folder + "/elsewhere/target.ini"; }
};

void makeLink(const QString& link, const QString& target) {
  ASSERT_EQ(symlink(encoded(target).constData(), encoded(link).constData()), 0);
}

void giveLinkToNobody(const QString& link) {
  ASSERT_EQ(lchown(encoded(link).constData(), child::kNobody, child::kNobody), 0);
}

void listenOn(const QString& path) {
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = encoded(path);
  ASSERT_LT(static_cast<size_t>(name.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(listener);
}

mode_t fileType(const QString& path) {
  struct stat status {};
  return lstat(encoded(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

std::optional<QByteArray> contentOf(const QString& path) {
  if (!QFileInfo::exists(path)) {
    return std::nullopt;
  }
  return readAll(path);
}

// What the error box would say: nothing when the close wrote the file.
std::string closingError(const QString& path) {
  try {
    writeTesterSettings(path, kClosing);
  } catch (const IniWriteError& error) {
    return error.what();
  }
  return {};
}

std::string expectedError(const QString& path, const char* refusal) {
  if (!refusal) {
    return {};
  }
  return "Unable to write to " + path.toStdString() + ". " + refusal;
}

enum class Where { Settings, Target, Nowhere };

struct OddFile {
  const char* name;
  bool needsRoot;  // to plant a link of another user
  std::function<void(const Place&)> plant;
  QString addressRead;
  // The error box's second sentence; none when the close writes.
  const char* refusal;
  // Which file's content is looked at afterwards, and what it holds then
  // (none: there is no such file).
  Where where;
  std::optional<QByteArray> after;
};

void PrintTo(const OddFile& odd, std::ostream* out) { *out << odd.name; }

const OddFile kOddFiles[] = {
    {"OwnLink", false,
     [](const Place& place) {
       writeAll(place.target(), kStored);
       makeLink(place.settings(), place.target());
     },
     "16", nullptr, Where::Target, kWritten},
    {"OwnRelativeLink", false,
     [](const Place& place) {
       writeAll(place.target(), kStored);
       makeLink(place.settings(), "elsewhere/target.ini");
     },
     "16", nullptr, Where::Target, kWritten},
    {"OwnDanglingLinkGetsItsTarget", false,
     [](const Place& place) { makeLink(place.settings(), place.target()); }, "240", nullptr,
     Where::Target, kWritten},
    {"LinkOfAnotherUser", true,
     [](const Place& place) {
       writeAll(place.target(), kStored);
       makeLink(place.settings(), place.target());
       giveLinkToNobody(place.settings());
     },
     "240", kNotFollowed, Where::Target, kStored},
    {"DanglingLinkOfAnotherUser", true,
     [](const Place& place) {
       makeLink(place.settings(), place.target());
       giveLinkToNobody(place.settings());
     },
     "240", kNotFollowed, Where::Target, std::nullopt},
    {"OwnLinkToLinkOfAnotherUser", true,
     [](const Place& place) {
       writeAll(place.target(), kStored);
       makeLink(place.folder + "/planted", place.target());
       giveLinkToNobody(place.folder + "/planted");
       makeLink(place.settings(), place.folder + "/planted");
     },
     "240", kNotFollowed, Where::Target, kStored},
    {"LinkToItself", false,
     [](const Place& place) { makeLink(place.settings(), place.settings()); }, "240",
     "It leads through too many links.", Where::Nowhere, std::nullopt},
    {"NamedPipe", false,
     [](const Place& place) { ASSERT_EQ(mkfifo(encoded(place.settings()).constData(), 0666), 0); },
     "240", "It is a named pipe, not a file.", Where::Nowhere, std::nullopt},
    {"LinkToDevice", false, [](const Place& place) { makeLink(place.settings(), "/dev/zero"); },
     "240", "It is a device, not a file.", Where::Nowhere, std::nullopt},
    {"Socket", false, [](const Place& place) { listenOn(place.settings()); }, "240",
     "It is a socket, not a file.", Where::Nowhere, std::nullopt},
    {"ByteOrderMark", false,
     [](const Place& place) { writeAll(place.settings(), kByteOrderMark + kStored); }, "16",
     nullptr, Where::Settings, kByteOrderMark + kWritten},
    {"LargerThan1MiB", false, [](const Place& place) { writeAll(place.settings(), kLarge); }, "240",
     "It is larger than 1 MiB, far more than a settings file holds.", Where::Settings, kLarge},
    {"Utf16", false, [](const Place& place) { writeAll(place.settings(), kUtf16); }, "240",
     kNotUtf8, Where::Settings, kUtf16},
    {"Utf16WithoutByteOrderMark", false,
     [](const Place& place) { writeAll(place.settings(), kUtf16.sliced(2)); }, "240", kNotUtf8,
     Where::Settings, kUtf16.sliced(2)},
    {"LoneCrLineEnds", false, [](const Place& place) { writeAll(place.settings(), kLoneCr); },
     "240", "Its lines end in a lone CR: save it with LF or CRLF line ends.", Where::Settings,
     kLoneCr},
};

class OddSettingsFileTest : public testing::TestWithParam<OddFile> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    // An ordinary user's child must reach it.
    ASSERT_EQ(chmod(encoded(m_dir.path()).constData(), 0777), 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("elsewhere"));
    ASSERT_EQ(chmod(encoded(m_dir.filePath("elsewhere")).constData(), 0777), 0);
  }

  Place place() const { return {m_dir.path()}; }

  QTemporaryDir m_dir;
};

TEST_P(OddSettingsFileTest, IsReadAndWrittenOnlyWhereItMayBe) {
  const OddFile& odd = GetParam();
  if (odd.needsRoot && geteuid() != 0) {
    GTEST_SKIP() << "only root can plant a link of another user";
  }
  odd.plant(place());
  const mode_t typeBefore = fileType(place().settings());

  const TesterSettingsRead read = readTesterSettings(place().settings());
  EXPECT_EQ(read.settings.address, odd.addressRead);
  // A file that is refused is named, with the reason, wherever it is read.
  if (odd.refusal) {
    EXPECT_TRUE(read.message.endsWith(odd.refusal)) << read.message.toStdString();
  }
  EXPECT_EQ(closingError(place().settings()), expectedError(place().settings(), odd.refusal));

  EXPECT_EQ(fileType(place().settings()), typeBefore);
  if (odd.where != Where::Nowhere) {
    const QString lookAt = odd.where == Where::Target ? place().target() : place().settings();
    EXPECT_EQ(contentOf(lookAt), odd.after);
  }
}

// The same files as an installed program's site-wide defaults: read as they
// are, never changed, and copied to start the user's file only when they are
// settings text, the others refused as the user's own file would be.
TEST_P(OddSettingsFileTest, AsTheSiteDefaultsIsOnlyEverRead) {
  const OddFile& odd = GetParam();
  if (odd.needsRoot && geteuid() != 0) {
    GTEST_SKIP() << "only root can plant a link of another user";
  }
  odd.plant(place());
  const QString programFolder = m_dir.filePath("bin");
  makeLookInstalled(programFolder);
  const QString configFolder = m_dir.filePath("home/dulo517");
  const mode_t typeBefore = fileType(place().settings());
  const QString lookAt = odd.where == Where::Target ? place().target() : place().settings();
  const std::optional<QByteArray> before =
      odd.where == Where::Nowhere ? std::nullopt : contentOf(lookAt);

  const QString path = settingsFilePath(programFolder, configFolder, place().folder);

  EXPECT_EQ(path, QDir(configFolder).filePath("dulo517.ini"));
  EXPECT_EQ(readTesterSettings(path).settings.address, odd.addressRead);
  // The defaults' address: nothing was taken from it.
  if (odd.addressRead == "240") {
    EXPECT_FALSE(QFileInfo::exists(path));
  }
  EXPECT_EQ(fileType(place().settings()), typeBefore);
  if (odd.where != Where::Nowhere) {
    EXPECT_EQ(contentOf(lookAt), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, OddSettingsFileTest, testing::ValuesIn(kOddFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A huge sparse file is neither read nor written: its size alone refuses it.
TEST_F(OddSettingsFileTest, HugeSparseFileIsRefusedUntouched) {
  const qint64 size = qint64{3} << 30;
  QFile huge(place().settings());
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  if (!huge.resize(size)) {
    GTEST_SKIP() << "no sparse files here";
  }
  huge.close();

  const TesterSettingsRead read = readTesterSettings(place().settings());

  EXPECT_EQ(read.settings.address, "240");
  EXPECT_EQ(read.message, "Settings not read from " + place().settings() +
                              ", the defaults are used. It is larger than 1 MiB, far more "
                              "than a settings file holds.");
  EXPECT_EQ(closingError(place().settings()),
            expectedError(place().settings(),
                          "It is larger than 1 MiB, far more than a settings file holds."));
  EXPECT_EQ(QFileInfo(place().settings()).size(), size);
}

// A link root made, an administrator's, leads every user to the shared file.
TEST_F(OddSettingsFileTest, LinkOfRootIsFollowedByAnyUser) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a link of root's";
  }
  writeAll(place().target(), kStored);
  ASSERT_EQ(chmod(encoded(place().target()).constData(), 0666), 0);
  makeLink(place().settings(), place().target());

  child::run(child::becomeOrdinaryUser, [&] {
    // The file of another owner is written in place, with a copy kept here.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath("state")));
    EXPECT_EQ(readTesterSettings(place().settings()).settings.address, "16");
    EXPECT_EQ(closingError(place().settings()), "");
  });

  EXPECT_EQ(fileType(place().settings()), S_IFLNK);
  EXPECT_EQ(readAll(place().target()), kWritten);
}

}  // namespace

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file when writing it goes wrong: a full file system, a folder
// that takes no new files, a file of another owner, the writer killed, files
// an earlier writer left. Whatever happens, the user's file is either the new
// one or the old one, byte for byte, and keeps who may read and write it.
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "ChildProcess.h"
#include "FileBytes.h"
#include "IniFile.h"

namespace {

// Comments, other sections, CRLF line ends: all of it must survive.
const QByteArray kOldFile =
    "; bench 3, do not lose\r\n[Setup]\r\nAddress=16\r\nDAC data=1000\r\n\r\n[Other]\r\nx=1\r\n";

struct stat statusOf(const QString& path) {
  struct stat status {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
  return status;
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes past this many bytes into any file fail, as on a full disk; root is
// held to it as well.
void limitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

// The first write past this many bytes into any file ends the process, as
// the program killed in the middle of its write.
void killPastFileSize(rlim_t bytes) {
  const rlimit noCore{0, 0};
  const rlimit limit{bytes, bytes};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::signal(SIGXFSZ, SIG_DFL);
}

// Writes the two keys the window writes; true when that raised IniWriteError
// with the user's message, which gives reason as its second sentence.
bool writeFails(const QString& path, const QString& address, const std::string& reason = {}) {
  try {
    IniFile(path).writeStrings("Setup", {{"Address", address}, {"DAC data", "2048"}});
  } catch (const IniWriteError& error) {
    EXPECT_EQ(error.what(), "Unable to write to " +
                                QFileInfo(path).absoluteFilePath().toStdString() + "." +
                                (reason.empty() ? "" : " " + reason));
    return true;
  }
  return false;
}

class IniFileSafetyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(m_stateHome.isValid());
    ASSERT_TRUE(m_temporaryHome.isValid());
    // The child may run as nobody: it must reach the folders.
    for (const QTemporaryDir* folder : {&m_dir, &m_stateHome, &m_temporaryHome}) {
      ASSERT_EQ(chmod(QFile::encodeName(folder->path()).constData(), 0777), 0);
    }
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_stateHome.path()));
    qputenv("TMPDIR", QFile::encodeName(m_temporaryHome.path()));
  }

  void TearDown() override {
    qunsetenv("XDG_STATE_HOME");
    qunsetenv("TMPDIR");
  }

  QString folder() const { return m_dir.path(); }
  QString filePath() const { return m_dir.filePath("dulo517.ini"); }
  // Where the old content waits while the file is written in place.
  QString stateFolder() const { return m_stateHome.filePath("dulo517"); }
  // Where it waits when neither the file's folder nor the state folder
  // takes it; the user's id is the child's.
  QString privateFolder() const {
    return m_temporaryHome.filePath(QStringLiteral("dulo517-%1").arg(geteuid()));
  }

  QTemporaryDir m_dir;
  QTemporaryDir m_stateHome;
  QTemporaryDir m_temporaryHome;
};

// A value that does not fit where the file system is full. Short enough to be
// buffered, so that the failure shows only when the buffer is written out.
const QString kLongAddress = QString(3000, '7');

TEST_F(IniFileSafetyTest, FullFileSizeLimitKeepsTheOldFileWhole) {
  child::run(child::nothingToPrepare, [&] {
    writeAll(filePath(), kOldFile);
    limitFileSize(kOldFile.size() + 64);

    EXPECT_TRUE(writeFails(filePath(), kLongAddress, "File too large."));

    EXPECT_EQ(readAll(filePath()), kOldFile);
    EXPECT_EQ(entries(folder()), QStringList{"dulo517.ini"});
  });
}

TEST_F(IniFileSafetyTest, FullFileSystemKeepsTheOldFileWhole) {
  const std::string mountPoint = QFile::encodeName(folder()).toStdString();
  child::run([&] { return child::mountSmallTmpfs(mountPoint, 64); },
             [&] {
               writeAll(filePath(), kOldFile);
               // Fill what is left of the file system.
               QFile filler(m_dir.filePath("filler"));
               ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
               const QByteArray block(4096, 'f');
               while (filler.write(block) == block.size()) {
               }

               EXPECT_TRUE(writeFails(filePath(), kLongAddress, "No space left on device."));

               EXPECT_EQ(readAll(filePath()), kOldFile);
               EXPECT_EQ(entries(folder()), QStringList({"dulo517.ini", "filler"}));
             });
}

// Both keys or neither: here the address alone would still fit.
TEST_F(IniFileSafetyTest, KeysThatDoNotAllFitChangeNothing) {
  const QByteArray old = "[Setup]\n";
  child::run(child::nothingToPrepare, [&] {
    writeAll(filePath(), old);
    limitFileSize(old.size() + 16);

    EXPECT_TRUE(writeFails(filePath(), "240", "File too large."));

    EXPECT_EQ(readAll(filePath()), old);
  });
}

TEST_F(IniFileSafetyTest, ReplacedFileKeepsItsModeOwnerAndGroup) {
  writeAll(filePath(), kOldFile);
  const QByteArray path = QFile::encodeName(filePath());
  ASSERT_EQ(chmod(path.constData(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.constData(), 12345, 23456), 0);
  }

  IniFile(filePath()).writeStrings("Setup", {{"Address", "240"}, {"DAC data", "2048"}});

  const struct stat status = statusOf(filePath());
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_TRUE(readAll(filePath()).contains("Address=240\r\n"));
  if (!root) {
    GTEST_SKIP() << "only root can give a file to another owner: owner and group not checked";
  }
  EXPECT_EQ(status.st_uid, 12345u);
  EXPECT_EQ(status.st_gid, 23456u);
}

// An ordinary user cannot give a new file another owner, so the file of
// another owner is written where it is.
TEST_F(IniFileSafetyTest, FileOfAnotherOwnerIsWrittenInPlace) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to set up a file of another owner";
  }
  writeAll(filePath(), kOldFile);
  ASSERT_EQ(chmod(QFile::encodeName(filePath()).constData(), 0666), 0);
  const struct stat before = statusOf(filePath());

  child::run(child::becomeOrdinaryUser, [&] {
    IniFile(filePath()).writeStrings("Setup", {{"Address", "240"}, {"DAC data", "2048"}});

    const struct stat after = statusOf(filePath());
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(readAll(filePath()), QByteArray("; bench 3, do not lose\r\n[Setup]\r\nAddress=240\r\n"
                                              "DAC data=2048\r\n\r\n[Other]\r\nx=1\r\n"));
    EXPECT_EQ(entries(folder()), QStringList{"dulo517.ini"});
  });
}

// A folder that takes no new files: the writable file in it is written in
// place; if the new content does not fit, the old one is put back.
class ReadOnlyFolderTest : public IniFileSafetyTest {
 protected:
  void SetUp() override {
    IniFileSafetyTest::SetUp();
    writeAll(filePath(), kOldFile);
    ASSERT_EQ(chmod(QFile::encodeName(filePath()).constData(), 0666), 0);
    ASSERT_EQ(chmod(QFile::encodeName(folder()).constData(), 0555), 0);
  }

  void TearDown() override {
    chmod(QFile::encodeName(folder()).constData(), 0700);
    IniFileSafetyTest::TearDown();
  }
};

TEST_F(ReadOnlyFolderTest, WritableFileIsWrittenInPlace) {
  const ino_t inode = statusOf(filePath()).st_ino;
  child::run(child::becomeOrdinaryUser, [&] {
    IniFile(filePath()).writeStrings("Setup", {{"Address", "240"}, {"DAC data", "2048"}});

    EXPECT_EQ(readAll(filePath()), QByteArray("; bench 3, do not lose\r\n[Setup]\r\nAddress=240\r\n"
                                              "DAC data=2048\r\n\r\n[Other]\r\nx=1\r\n"));
    EXPECT_EQ(statusOf(filePath()).st_ino, inode);
    EXPECT_EQ(entries(stateFolder()), QStringList());
  });
}

// The kill here is the file size limit's signal, past the first bytes of
// the new content: the file is neither the old nor the new one until the
// next start puts the old one back.
TEST_F(ReadOnlyFolderTest, WriteKilledMidwayIsUndoneAtTheNextStart) {
  child::run(child::becomeOrdinaryUser, [&] {
    const int signal = child::signalThatEnded([&] {
      killPastFileSize(kOldFile.size() + 64);
      writeFails(filePath(), kLongAddress);
    });
    ASSERT_EQ(signal, SIGXFSZ);
    ASSERT_NE(readAll(filePath()), kOldFile) << "the kill fell before the write";

    EXPECT_EQ(IniFile(filePath()).readString("Setup", "Address", ""), "16");

    EXPECT_EQ(readAll(filePath()), kOldFile);
    EXPECT_EQ(entries(stateFolder()), QStringList());
  });
}

// Neither the file's folder nor the state folder takes the copy, nor does
// the private folder: the folder it would be made in takes nothing, or its
// name is taken by a folder another user made, which is never used.
TEST_F(ReadOnlyFolderTest, NoRoomForTheOldContentLeavesTheFileAsItWas) {
  ASSERT_EQ(chmod(QFile::encodeName(m_stateHome.path()).constData(), 0555), 0);
  const bool root = geteuid() == 0;
  const QString taken = m_temporaryHome.filePath(QStringLiteral("dulo517-%1").arg(child::kNobody));
  if (root) {
    ASSERT_TRUE(QDir().mkdir(taken));
  } else {
    ASSERT_EQ(chmod(QFile::encodeName(m_temporaryHome.path()).constData(), 0555), 0);
  }
  child::run(child::becomeOrdinaryUser, [&] {
    EXPECT_TRUE(writeFails(filePath(), "240",
                           "Its old content could not be kept while it is written in place: not "
                           "in its own folder, nor in " +
                               stateFolder().toStdString() + ", nor in " +
                               privateFolder().toStdString() + "."));

    EXPECT_EQ(readAll(filePath()), kOldFile);
    if (root) {
      EXPECT_EQ(entries(taken), QStringList());
    }
  });
  chmod(QFile::encodeName(m_temporaryHome.path()).constData(), 0700);
}

TEST_F(ReadOnlyFolderTest, ShorterContentLeavesNoTail) {
  child::run(child::becomeOrdinaryUser, [&] {
    IniFile(filePath()).writeString("Other", "x", "");
    IniFile(filePath()).writeString("Setup", "DAC data", "1");

    EXPECT_EQ(readAll(filePath()), QByteArray("; bench 3, do not lose\r\n[Setup]\r\nAddress=16\r\n"
                                              "DAC data=1\r\n\r\n[Other]\r\nx=\r\n"));
  });
}

TEST_F(ReadOnlyFolderTest, FailedWriteInPlacePutsTheOldContentBack) {
  child::run(child::becomeOrdinaryUser, [&] {
    limitFileSize(kOldFile.size() + 64);

    EXPECT_TRUE(writeFails(filePath(), kLongAddress, "File too large."));

    EXPECT_EQ(readAll(filePath()), kOldFile);
  });
}

TEST_F(ReadOnlyFolderTest, ReadOnlyFileIsNotWritten) {
  ASSERT_EQ(chmod(QFile::encodeName(filePath()).constData(), 0444), 0);
  child::run(child::becomeOrdinaryUser, [&] {
    EXPECT_TRUE(writeFails(filePath(), "240"));

    EXPECT_EQ(readAll(filePath()), kOldFile);
  });
}

// Who may read and write the file: all of it must come through a save.
struct Access {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  std::string acl;
  std::string attributes;

  bool operator==(const Access&) const = default;
};

void PrintTo(const Access& access, std::ostream* out) {
  *out << std::oct << access.mode << std::dec << " " << access.owner << ":" << access.group
       << " acl " << access.acl << " attributes " << access.attributes;
}

std::string aclOf(const QByteArray& path) {
  const acl_t acl = acl_get_file(path.constData(), ACL_TYPE_ACCESS);
  if (!acl) {
    return "none";
  }
  char* text = acl_to_text(acl, nullptr);
  std::string result = text ? text : "unprintable";
  acl_free(text);
  acl_free(acl);
  return result;
}

std::string attributesOf(const QByteArray& path) {
  char names[4096];
  const ssize_t length = listxattr(path.constData(), names, sizeof names);
  std::string result;
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[256];
    const ssize_t size = getxattr(path.constData(), names + at, value, sizeof value);
    result += std::string(names + at) + "=" + std::string(value, size < 0 ? 0 : size) + ";";
  }
  return result;
}

Access accessOf(const QString& path) {
  const struct stat status = statusOf(path);
  const QByteArray name = QFile::encodeName(path);
  return {status.st_mode & 07777, status.st_uid, status.st_gid, aclOf(name), attributesOf(name)};
}

struct AccessCase {
  const char* name;
  mode_t mode;
  const char* acl;        // none when only the mode
  const char* attribute;  // a user attribute's name, with value "bench 3"; none when empty
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.name; }

const AccessCase kAccessCases[] = {
    {"AclGrantingAnotherUser", 0640, "u::rw-,u:nobody:rw-,g::r--,m::rw-,o::---", nullptr},
    {"ExtendedAttribute", 0640, nullptr, "user.dulo517.bench"},
    {"AclAndExtendedAttribute", 0600, "u::rw-,g::---,g:nogroup:r--,m::r--,o::---",
     "user.dulo517.bench"},
};

// Where ACLs or user attributes cannot be set, the case cannot be set up.
std::string setUpAccess(const QString& path, const AccessCase& c) {
  const QByteArray name = QFile::encodeName(path);
  if (chmod(name.constData(), c.mode) != 0) {
    return "cannot set the mode";
  }
  if (c.acl) {
    const acl_t acl = acl_from_text(c.acl);
    const bool set = acl && acl_set_file(name.constData(), ACL_TYPE_ACCESS, acl) == 0;
    acl_free(acl);
    if (!set) {
      return "no ACLs here";
    }
  }
  if (c.attribute && setxattr(name.constData(), c.attribute, "bench 3", 7, 0) != 0) {
    return "no user attributes here";
  }
  return {};
}

class KeptAccessTest : public IniFileSafetyTest, public testing::WithParamInterface<AccessCase> {};

TEST_P(KeptAccessTest, SaveKeepsWhoMayReadAndWriteTheFile) {
  writeAll(filePath(), kOldFile);
  const std::string missing = setUpAccess(filePath(), GetParam());
  if (!missing.empty()) {
    GTEST_SKIP() << missing;
  }
  const Access before = accessOf(filePath());

  IniFile(filePath()).writeStrings("Setup", {{"Address", "240"}, {"DAC data", "2048"}});

  EXPECT_EQ(accessOf(filePath()), before);
  EXPECT_TRUE(readAll(filePath()).contains("Address=240\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptAccessTest, testing::ValuesIn(kAccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The user an ACL lets write the file still may after its owner saved it.
TEST_F(IniFileSafetyTest, AclGrantOutlivesTheOwnersSave) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to be another user than the one the ACL names";
  }
  writeAll(filePath(), kOldFile);
  const std::string missing = setUpAccess(filePath(), kAccessCases[0]);
  if (!missing.empty()) {
    GTEST_SKIP() << missing;
  }
  IniFile(filePath()).writeStrings("Setup", {{"Address", "240"}, {"DAC data", "2048"}});

  child::run(child::becomeOrdinaryUser, [&] {
    IniFile(filePath()).writeStrings("Setup", {{"Address", "16"}, {"DAC data", "1000"}});

    EXPECT_EQ(readAll(filePath()), kOldFile);
  });
}

struct LeftoverCase {
  const char* name;
  const char* file;
  bool heldByAWriter;
  // Made by root for nobody: another user's, as far as nobody is concerned.
  bool ofAnotherUser;
  bool removed;
};

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.name; }

const LeftoverCase kLeftoverCases[] = {
    {"CopyOfAWriterThatIsGone", ".dulo517.ini.dulo517-saving-a1B2c3d4E5f6", false, false, true},
    {"CopyAWriterHolds", ".dulo517.ini.dulo517-saving-a1B2c3d4E5f6", true, false, false},
    {"CopyOfAnotherUser", ".dulo517.ini.dulo517-saving-a1B2c3d4E5f6", false, true, false},
    {"UsersBackup", "dulo517.ini.backup", false, false, false},
    {"UsersQuarterlyCopy", "dulo517.ini.2024q1", false, false, false},
    {"SixLettersOrDigits", "dulo517.ini.a1B2c3", false, false, false},
    {"OtherSuffix", "dulo517.ini.bak", false, false, false},
    {"ShorterSuffix", ".dulo517.ini.dulo517-saving-a1B2c3d4E5f", false, false, false},
    {"SuffixNotOnlyLettersAndDigits", ".dulo517.ini.dulo517-saving-a1B2c3d4E5-6", false, false,
     false},
    {"CopyOfAnotherFile", ".other.ini.dulo517-saving-a1B2c3d4E5f6", false, false, false},
};

class LeftoverTest : public IniFileSafetyTest, public testing::WithParamInterface<LeftoverCase> {};

// A writer killed between making its copy and renaming it leaves the copy;
// the next save clears it, unless another writer still holds it. Nothing
// else is removed: no file the user named, no file of another user.
TEST_P(LeftoverTest, SaveRemovesOnlyCopiesNoWriterHolds) {
  const LeftoverCase& c = GetParam();
  if (c.ofAnotherUser && geteuid() != 0) {
    GTEST_SKIP() << "needs root to be another user than the file's owner";
  }
  writeAll(filePath(), kOldFile);
  const QString file = m_dir.filePath(c.file);
  writeAll(file, "half a copy");
  ASSERT_EQ(chmod(QFile::encodeName(filePath()).constData(), 0666), 0);
  QFile holder(file);
  if (c.heldByAWriter) {
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
    ASSERT_EQ(flock(holder.handle(), LOCK_EX), 0);
  }
  // Root's file is nobody's to write, as nobody's own copy would be.
  const auto save = [&] {
    IniFile(filePath()).writeStrings("Setup", {{"Address", "240"}, {"DAC data", "2048"}});
  };
  if (c.ofAnotherUser) {
    child::run(child::becomeOrdinaryUser, save);
  } else {
    save();
  }

  QStringList expected{"dulo517.ini"};
  if (!c.removed) {
    expected.append(c.file);
  }
  expected.sort();
  EXPECT_EQ(entries(folder()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftoverTest, testing::ValuesIn(kLeftoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file with other names (hard links) stays one file under all of them:
// written in place, as a file of another owner is.
TEST_F(IniFileSafetyTest, FileWithOtherNamesKeepsThemAll) {
  writeAll(filePath(), kOldFile);
  const QString otherName = m_dir.filePath("bench3.ini");
  ASSERT_EQ(
      link(QFile::encodeName(filePath()).constData(), QFile::encodeName(otherName).constData()), 0);

  IniFile(filePath()).writeStrings("Setup", {{"Address", "240"}, {"DAC data", "2048"}});

  EXPECT_EQ(statusOf(filePath()).st_ino, statusOf(otherName).st_ino);
  EXPECT_EQ(readAll(otherName), QByteArray("; bench 3, do not lose\r\n[Setup]\r\nAddress=240\r\n"
                                           "DAC data=2048\r\n\r\n[Other]\r\nx=1\r\n"));
  EXPECT_EQ(entries(folder()), QStringList({"bench3.ini", "dulo517.ini"}));
}

enum class CopyPlace { BesideTheFile, StateFolder, PrivateFolder };

struct PlaceCase {
  const char* name;
  // Whether the settings file's folder takes new files; the file is always
  // one the user may write but not replace, so that it is written in place.
  bool folderTakesFiles;
  // Whether the user has a home with a state folder.
  bool hasHome;
  CopyPlace place;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

const PlaceCase kPlaceCases[] = {
    {"BesideTheFile", true, true, CopyPlace::BesideTheFile},
    {"BesideTheFileWithoutAHome", true, false, CopyPlace::BesideTheFile},
    {"StateFolder", false, true, CopyPlace::StateFolder},
    {"PrivateFolderWithoutAHome", false, false, CopyPlace::PrivateFolder},
};

class KeptCopyPlaceTest : public IniFileSafetyTest, public testing::WithParamInterface<PlaceCase> {
 protected:
  void TearDown() override {
    chmod(QFile::encodeName(folder()).constData(), 0700);
    IniFileSafetyTest::TearDown();
  }

  QStringList copiesIn(CopyPlace place) const {
    switch (place) {
      case CopyPlace::BesideTheFile:
        return entries(folder()).filter(QStringLiteral(".dulo517.ini.dulo517-old"));
      case CopyPlace::StateFolder:
        return entries(stateFolder());
      case CopyPlace::PrivateFolder:
        return entries(privateFolder());
    }
    return {};
  }
};

// A write in place keeps the old content somewhere, whatever the user lacks
// (a home of their own, as a service account): the write is killed midway to
// find the copy, which the next start puts back; then a whole save works.
TEST_P(KeptCopyPlaceTest, OldContentWaitsInTheFirstPlaceThatTakesIt) {
  const PlaceCase& c = GetParam();
  if (c.folderTakesFiles && geteuid() != 0) {
    GTEST_SKIP() << "needs root to set up a file the user may write but not replace";
  }
  writeAll(filePath(), kOldFile);
  ASSERT_EQ(chmod(QFile::encodeName(filePath()).constData(), 0666), 0);
  if (!c.folderTakesFiles) {
    ASSERT_EQ(chmod(QFile::encodeName(folder()).constData(), 0555), 0);
  }
  child::run(child::becomeOrdinaryUser, [&] {
    if (!c.hasHome) {
      qputenv("HOME", "/nonexistent");
      qunsetenv("XDG_STATE_HOME");
    }
    const int signal = child::signalThatEnded([&] {
      killPastFileSize(kOldFile.size() + 64);
      writeFails(filePath(), kLongAddress);
    });
    ASSERT_EQ(signal, SIGXFSZ);
    ASSERT_NE(readAll(filePath()), kOldFile) << "the kill fell before the write";
    for (const CopyPlace place :
         {CopyPlace::BesideTheFile, CopyPlace::StateFolder, CopyPlace::PrivateFolder}) {
      EXPECT_EQ(copiesIn(place).size(), place == c.place ? 1 : 0);
    }

    EXPECT_EQ(IniFile(filePath()).readString("Setup", "Address", ""), "16");

    EXPECT_EQ(readAll(filePath()), kOldFile);
    EXPECT_EQ(copiesIn(c.place), QStringList());
    EXPECT_FALSE(writeFails(filePath(), "240"));
    EXPECT_TRUE(readAll(filePath()).contains("Address=240\r\n"));
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptCopyPlaceTest, testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TamperCase {
  const char* name;
  bool needsRoot;
  // Done to the copy in the state folder, by root when the test runs as root.
  std::function<void(const QString& folder, const QString& copy)> tamper;
};

void PrintTo(const TamperCase& c, std::ostream* out) { *out << c.name; }

int changeMode(const QString& path, mode_t mode) {
  return chmod(QFile::encodeName(path).constData(), mode);
}

int giveToRoot(const QString& path) { return chown(QFile::encodeName(path).constData(), 0, 0); }

const TamperCase kTamperCases[] = {
    {"CopyOthersMayWrite", false,
     [](const QString&, const QString& copy) { ASSERT_EQ(changeMode(copy, 0666), 0); }},
    // Readable, as a copy another user planted would be.
    {"CopyOfAnotherUser", true,
     [](const QString&, const QString& copy) {
       ASSERT_EQ(giveToRoot(copy), 0);
       ASSERT_EQ(changeMode(copy, 0644), 0);
     }},
    {"CopyWithAnotherName", false,
     [](const QString&, const QString& copy) {
       ASSERT_EQ(link(QFile::encodeName(copy).constData(),
                      QFile::encodeName(copy + ".planted").constData()),
                 0);
     }},
    {"CopyIsALink", false,
     [](const QString&, const QString& copy) {
       ASSERT_TRUE(QFile::rename(copy, copy + ".planted"));
       ASSERT_EQ(symlink(QFile::encodeName(copy + ".planted").constData(),
                         QFile::encodeName(copy).constData()),
                 0);
     }},
    {"FolderOthersMayWrite", false,
     [](const QString& folder, const QString&) { ASSERT_EQ(changeMode(folder, 0777), 0); }},
    {"FolderOfAnotherUser", true,
     [](const QString& folder, const QString&) {
       ASSERT_EQ(giveToRoot(folder), 0);
       ASSERT_EQ(changeMode(folder, 0755), 0);
     }},
};

class TamperedCopyTest : public ReadOnlyFolderTest,
                         public testing::WithParamInterface<TamperCase> {};

// A copy someone else may have written is never put back over the file:
// it is ignored, with a word to the user, and left where it is.
TEST_P(TamperedCopyTest, IsIgnoredWithAMessage) {
  const TamperCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a file to another user";
  }
  child::run(child::becomeOrdinaryUser, [&] {
    const int signal = child::signalThatEnded([&] {
      killPastFileSize(kOldFile.size() + 64);
      writeFails(filePath(), kLongAddress);
    });
    ASSERT_EQ(signal, SIGXFSZ);
  });
  const QByteArray cut = readAll(filePath());
  ASSERT_NE(cut, kOldFile) << "the kill fell before the write";
  ASSERT_EQ(entries(stateFolder()).size(), 1);
  const QString copy = QDir(stateFolder()).filePath(entries(stateFolder()).first());
  c.tamper(stateFolder(), copy);

  child::run(child::becomeOrdinaryUser, [&] {
    const FileRead read = IniFile(filePath()).read();

    EXPECT_TRUE(read.notice.contains("ignored")) << read.notice.toStdString();
    EXPECT_EQ(readAll(filePath()), cut);
  });
  EXPECT_TRUE(QFileInfo(copy).isSymLink() || QFileInfo(copy).isFile());
}

INSTANTIATE_TEST_SUITE_P(Cases, TamperedCopyTest, testing::ValuesIn(kTamperCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LockCase {
  const char* name;
  // What another program holds: LOCK_SH or LOCK_EX.
  int held;
  bool folderTakesFiles;
  bool readWithoutLock;
  // The error box's second sentence; none when the close writes.
  const char* refusal;
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

const char* const kHeldLock = "Another program holds a lock on it.";

const LockCase kLockCases[] = {
    {"ExclusiveLock", LOCK_EX, true, true, kHeldLock},
    {"SharedLock", LOCK_SH, true, false, nullptr},
    {"SharedLockOnAFileWrittenInPlace", LOCK_SH, false, false, kHeldLock},
    {"ExclusiveLockOnAFileWrittenInPlace", LOCK_EX, false, true, kHeldLock},
};

class HeldLockTest : public IniFileSafetyTest, public testing::WithParamInterface<LockCase> {
 protected:
  void TearDown() override {
    chmod(QFile::encodeName(folder()).constData(), 0700);
    IniFileSafetyTest::TearDown();
  }
};

// Anyone who may read the file may lock it, for as long as they like: the
// read goes on without the lock and says so, a write that needs it is
// refused with the reason; neither waits for the lock to go.
TEST_P(HeldLockTest, NeitherReadNorWriteWaitsForIt) {
  const LockCase& c = GetParam();
  writeAll(filePath(), kOldFile);
  ASSERT_EQ(chmod(QFile::encodeName(filePath()).constData(), 0666), 0);
  if (!c.folderTakesFiles) {
    ASSERT_EQ(chmod(QFile::encodeName(folder()).constData(), 0555), 0);
  }
  QFile holder(filePath());
  ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
  ASSERT_EQ(flock(holder.handle(), c.held), 0);

  // The user's own file in a folder that takes files is replaced whole; an
  // ordinary user's in a folder that does not is written in place.
  child::run(c.folderTakesFiles ? child::nothingToPrepare : child::becomeOrdinaryUser, [&] {
    const FileRead read = IniFile(filePath()).read();
    EXPECT_EQ(read.state, FileRead::State::Read);
    EXPECT_EQ(read.bytes, kOldFile);
    EXPECT_EQ(read.unlocked, c.readWithoutLock);
    EXPECT_EQ(read.notice.contains("lock"), c.readWithoutLock) << read.notice.toStdString();

    EXPECT_EQ(writeFails(filePath(), "240", c.refusal ? c.refusal : ""), c.refusal != nullptr);

    EXPECT_EQ(readAll(filePath()) == kOldFile, c.refusal != nullptr);
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldLockTest, testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

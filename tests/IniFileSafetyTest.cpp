// The settings file when writing it goes wrong: a full file system, a folder
// that takes no new files, a file of another owner. Whatever happens, the
// user's file is either the new one or the old one, byte for byte.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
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

// Writes the two keys the window writes; true when that raised IniWriteError
// with the user's message.
bool writeFails(const QString& path, const QString& address) {
  try {
    IniFile(path).writeStrings("Setup", {{"Address", address}, {"DAC data", "2048"}});
  } catch (const IniWriteError& error) {
    EXPECT_EQ(error.what(),
              "Unable to write to " + QFileInfo(path).absoluteFilePath().toStdString() + ".");
    return true;
  }
  return false;
}

class IniFileSafetyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    // The child may run as nobody: it must reach the folder.
    ASSERT_EQ(chmod(QFile::encodeName(m_dir.path()).constData(), 0777), 0);
  }

  QString folder() const { return m_dir.path(); }
  QString filePath() const { return m_dir.filePath("dulo517.ini"); }

  QTemporaryDir m_dir;
};

// A value that does not fit where the file system is full. Short enough to be
// buffered, so that the failure shows only when the buffer is written out.
const QString kLongAddress = QString(3000, '7');

TEST_F(IniFileSafetyTest, FullFileSizeLimitKeepsTheOldFileWhole) {
  child::run(child::nothingToPrepare, [&] {
    writeAll(filePath(), kOldFile);
    limitFileSize(kOldFile.size() + 64);

    EXPECT_TRUE(writeFails(filePath(), kLongAddress));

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

               EXPECT_TRUE(writeFails(filePath(), kLongAddress));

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

    EXPECT_TRUE(writeFails(filePath(), "240"));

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

  void TearDown() override { chmod(QFile::encodeName(folder()).constData(), 0700); }
};

TEST_F(ReadOnlyFolderTest, WritableFileIsWrittenInPlace) {
  const ino_t inode = statusOf(filePath()).st_ino;
  child::run(child::becomeOrdinaryUser, [&] {
    IniFile(filePath()).writeStrings("Setup", {{"Address", "240"}, {"DAC data", "2048"}});

    EXPECT_EQ(readAll(filePath()), QByteArray("; bench 3, do not lose\r\n[Setup]\r\nAddress=240\r\n"
                                              "DAC data=2048\r\n\r\n[Other]\r\nx=1\r\n"));
    EXPECT_EQ(statusOf(filePath()).st_ino, inode);
  });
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

    EXPECT_TRUE(writeFails(filePath(), kLongAddress));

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

}  // namespace

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the command line's readings and pictures go: regular files, reached
// through no link of another user, replaced whole; a pipe or a device other
// than /dev/null refused at once; a write that fails leaves the old file.
#include "OutputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FullDisk.h"

namespace {

class OutputFolder : public testing::Test {
 protected:
  QString path(const char* name) const { return m_folder.filePath(QString::fromUtf8(name)); }
  void plant(const char* name, const QByteArray& bytes) const {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  QByteArray bytesOf(const char* name) const {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QStringList entries() const {
    return QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  QTemporaryDir m_folder;
};

TEST_F(OutputFolder, ReplacesAWholeFileAndLeavesNothingBeside) {
  plant("trend.png", "old picture");
  QString error;
  ASSERT_TRUE(writeWholeFile(path("trend.png"), "new picture", &error)) << error.toStdString();
  EXPECT_EQ(bytesOf("trend.png"), "new picture");
  EXPECT_EQ(entries(), QStringList{"trend.png"});
}

// A pipe nobody reads, a folder and a device are refused before anything is
// written, at once; /dev/null takes anything.
TEST_F(OutputFolder, RefusesWhatIsNoRegularFileButNull) {
  ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
  for (const QString& target : {path("fifo"), m_folder.path(), QStringLiteral("/dev/zero")}) {
    QString error;
    EXPECT_FALSE(writeWholeFile(target, "bytes", &error)) << target.toStdString();
    EXPECT_TRUE(error.startsWith(target + " cannot be written: ")) << error.toStdString();
    OutputStream stream;
    EXPECT_FALSE(stream.open(target)) << target.toStdString();
  }
  QString error;
  EXPECT_TRUE(writeWholeFile(QStringLiteral("/dev/null"), "bytes", &error));
  OutputStream stream;
  EXPECT_TRUE(stream.open(QStringLiteral("/dev/null"))) << stream.error().toStdString();
  EXPECT_TRUE(stream.start());
}

// A link another user planted in a shared folder leads nowhere: neither the
// stream nor the whole file is written through it. Only root can give a
// link to another user.
TEST_F(OutputFolder, FollowsNoLinkOfAnotherUser) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a link of another user";
  }
  plant("victim", "precious");
  const QByteArray link = QFile::encodeName(path("log.csv"));
  ASSERT_EQ(::symlink(QFile::encodeName(path("victim")).constData(), link.constData()), 0);
  ASSERT_EQ(::lchown(link.constData(), 65534, 65534), 0);
  QString error;
  EXPECT_FALSE(writeWholeFile(path("log.csv"), "theirs", &error));
  EXPECT_NE(error.indexOf("link of another user"), -1) << error.toStdString();
  OutputStream stream;
  EXPECT_FALSE(stream.open(path("log.csv")));
  EXPECT_EQ(bytesOf("victim"), "precious");
}

// The run's log is emptied only once the run starts; a run that never
// starts removes only the file it made itself.
TEST_F(OutputFolder, StreamEmptiesAnOldLogOnlyWhenTheRunStarts) {
  plant("old.csv", "yesterday's readings");
  {
    OutputStream stream;
    ASSERT_TRUE(stream.open(path("old.csv")));
    stream.abandon();
  }
  EXPECT_EQ(bytesOf("old.csv"), "yesterday's readings");
  {
    OutputStream stream;
    ASSERT_TRUE(stream.open(path("new.csv")));
    stream.abandon();
  }
  EXPECT_FALSE(QFile::exists(path("new.csv")));
  {
    OutputStream stream;
    ASSERT_TRUE(stream.open(path("never.csv")));
  }
  EXPECT_FALSE(QFile::exists(path("never.csv")));
  OutputStream stream;
  ASSERT_TRUE(stream.open(path("old.csv")));
  ASSERT_TRUE(stream.start());
  stream.device().write("today\n");
  ASSERT_TRUE(stream.finish()) << stream.error().toStdString();
  EXPECT_EQ(bytesOf("old.csv"), "today\n");
}

// A disk that fills while the picture or the log is written: the reason is
// named, and the old picture stays whole. A file size limit stands in for
// the full disk; the log's second write is cut short by it, then refused.
TEST_F(OutputFolder, FailedWriteNamesItsReasonAndKeepsTheOldFile) {
  plant("trend.svg", "good old picture");
  QString error;
  OutputStream log;
  bool written = true;
  bool logged = true;
  bool logFailed = false;
  bool finished = true;
  {
    const FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.isSet());
    written = writeWholeFile(path("trend.svg"), QByteArray(5000, 'x'), &error);
    logged = log.open(path("log.csv")) && log.start() &&
             log.device().write(QByteArray(600, 'x')) == 600 &&
             log.device().write(QByteArray(600, 'y')) == 600;
    logFailed = log.failed();
    finished = log.finish();
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(error, path("trend.svg") + " cannot be written: File too large");
  EXPECT_EQ(bytesOf("trend.svg"), "good old picture");
  EXPECT_EQ(entries(), (QStringList{"log.csv", "trend.svg"}));
  EXPECT_FALSE(logged);
  EXPECT_TRUE(logFailed);
  EXPECT_FALSE(finished);
  EXPECT_EQ(log.error(), path("log.csv") + " cannot be written: File too large");
}

}  // namespace

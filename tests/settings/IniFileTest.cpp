// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniFile.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <ostream>
#include <string>

#include "FileBytes.h"

namespace {

// Reads and writes INI files on a real disk and compares values, file bytes and error texts with
// what is expected. Rows of kReadCases and kWriteCases flow through parameterized fixtures built
// on one that owns a temporary folder: a row's content is put on disk, an IniFile works on it, and
// the result is checked. The write rows serve twice, first against exact bytes and then to hold
// writeStrings to two calls of writeString. Single tests cover control characters in values, and
// writes that must throw IniWriteError and leave the folder unchanged.
std::string expectedMessage(const QString& path, const std::string& reason = {}) {
  // With no reason the text ends after the first sentence, without a trailing blank.
  return ("Unable to write to " + QFileInfo(path).absoluteFilePath() + ".").toStdString() +
         (reason.empty() ? "" : " " + reason);
}

// GoogleTest builds a new fixture object for each test, so each starts with an empty folder of its
// own and no case sees another's file.
class IniFileTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so nothing is written without a
  // valid folder.
  void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

  // Only forms the path; the file does not exist until a test creates it, which the rows with
  // std::nullopt rely on.
  QString filePath() const { return m_dir.filePath("dulo517.ini"); }

  QTemporaryDir m_dir;
};

struct ReadCase {
  const char* name;
  // std::nullopt and "" differ: the first leaves the path free, the second creates a file of zero
  // bytes.
  std::optional<QByteArray> content;  // no file at all when empty
  const char* section;
  const char* key;
  QString expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase; otherwise failures show the struct as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// No row stores this text as a value, so getting it back proves the fallback was used. It must be
// defined before kReadCases, which copies it during initialization.
const QString kDefault = "default";

// A CR is dropped only at the end of a line or of the file: "Address=2\r40\n" keeps it and gives
// "2\r40". A byte order mark is dropped only at the start of the file; before a later key it
// becomes part of the name, so Address is not found. That literal is split after \xBF because the
// "Add" of Address would be taken as further hex digits.
const ReadCase kReadCases[] = {
    {"MissingFile", std::nullopt, "Setup", "Address", kDefault},
    {"EmptyFile", "", "Setup", "Address", kDefault},
    {"KeyInItsSection", "[Other]\nAddress=1\n[Setup]\nAddress=240\n", "Setup", "Address", "240"},
    {"MissingSection", "[Other]\nAddress=1\n", "Setup", "Address", kDefault},
    {"MissingKey", "[Setup]\nPort=1\n", "Setup", "Address", kDefault},
    {"KeyOfNextSectionNotTaken", "[Setup]\n[Other]\nAddress=1\n", "Setup", "Address", kDefault},
    {"KeyBeforeAnySection", "Address=1\n[Setup]\n", "Setup", "Address", kDefault},
    {"CaseInsensitiveNames", "[SETUP]\naddress=240\n", "setup", "ADDRESS", "240"},
    {"NonAsciiNamesMatchExactly", "[\u00c4nderung]\nx=1\n", "\u00e4nderung", "x", kDefault},
    {"BlanksAroundKeyAndValue", "[Setup]\n \tAddress \t= \t240 \t\n", "Setup", "Address", "240"},
    {"BlanksAroundSectionName", "  [ Setup ]\t\nAddress=240\n", "Setup", "Address", "240"},
    {"KeyWithBlanks", "[Setup]\nDAC data=2048\n", "Setup", "DAC data", "2048"},
    {"CrlfNotInValue", "[Setup]\r\nAddress=240\r\n", "Setup", "Address", "240"},
    {"LoneCrEndingTheFileNotInValue", "[Setup]\nAddress=240\r", "Setup", "Address", "240"},
    {"LoneCrInsideALineIsText", "[Setup]\nAddress=2\r40\n", "Setup", "Address", "2\r40"},
    {"NoFinalNewline", "[Setup]\nAddress=240", "Setup", "Address", "240"},
    {"EmptyValueIsNotDefault", "[Setup]\nAddress=\n", "Setup", "Address", ""},
    {"EqualsSignInValue", "[Setup]\nName=a=b\n", "Setup", "Name", "a=b"},
    {"Utf8Value", "[Setup]\nName=Pr\u00fcfstand \u00b5\n", "Setup", "Name",
     QString::fromUtf8("Pr\u00fcfstand \u00b5")},
    {"CommentedKeyIgnored", "[Setup]\n;Address=1\n  ; Address=2\n", "Setup", "Address", kDefault},
    {"FirstDuplicateKeyWins", "[Setup]\nAddress=1\nAddress=2\n", "Setup", "Address", "1"},
    {"FirstDuplicateSectionWins", "[Setup]\nAddress=1\n[Setup]\nAddress=2\n", "Setup", "Address",
     "1"},
    {"LaterDuplicateSectionIgnored", "[Setup]\nPort=1\n[Setup]\nAddress=2\n", "Setup", "Address",
     kDefault},
    {"ByteOrderMarkNotInFirstLine", "\xEF\xBB\xBF[Setup]\r\nAddress=16\r\n", "Setup", "Address",
     "16"},
    {"ValueStartingWithZeroWidthNoBreakSpace",
     "[Setup]\nName= \xEF\xBB\xBF"
     "x\n",
     "Setup", "Name", QChar(0xFEFF) + QString("x")},
    {"ByteOrderMarkPastTheStartIsText",
     "[Setup]\n\xEF\xBB\xBF"
     "Address=16\n",
     "Setup", "Address", kDefault},
};

// Takes GetParam from WithParamInterface, since TestWithParam would bring in a second
// testing::Test base beside that of IniFileTest.
class IniFileReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniFileReadTest, ReturnsValueOrDefault) {
  const ReadCase& c = GetParam();
  if (c.content) {
    writeAll(filePath(), *c.content);
  }
  // Built after the file is in place, so the result does not depend on whether content is loaded
  // here or at the read.
  const IniFile ini(filePath());
  EXPECT_EQ(ini.readString(c.section, c.key, kDefault), c.expected);
}

// Row names become test names, so they must be unique within the table and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, IniFileReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, ReadOfFolderInPlaceOfFileGivesDefault) {
  // The name must match the one in filePath(), or the test would merely read a missing file.
  ASSERT_TRUE(QDir(m_dir.path()).mkdir("dulo517.ini"));
  EXPECT_EQ(IniFile(filePath()).readString("Setup", "Address", kDefault), kDefault);
}

struct WriteCase {
  const char* name;
  std::optional<QByteArray> before;  // no file at all when empty
  const char* section;
  const char* key;
  const char* value;
  // The whole file, not just the changed line, so any stray change elsewhere fails the row.
  QByteArray after;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

// An added key goes after the section's last line that is not blank: with "y=2\n\n\n[Other]" it
// lands right after y=2, and both blank lines stay before [Other]. Replacing keeps the line's own
// ending, even a missing one. Adding first completes an unfinished last line: "[Other]\nx=1\r"
// gets an LF after its CR, while the new lines use the LF of the first line. No row may use the
// key Port, which IniFileWriteStringsTest adds as its second key.
const WriteCase kWriteCases[] = {
    {"CreatesMissingFile", std::nullopt, "Setup", "Address", "240", "[Setup]\nAddress=240\n"},
    {"FillsEmptyFile", "", "Setup", "Address", "240", "[Setup]\nAddress=240\n"},
    {"ReplacesValueKeepsEverythingElse",
     "; bench settings\n[Setup]\nAddress=378\n\n[Other]\n; note\nx=1\n", "Setup", "Address", "240",
     "; bench settings\n[Setup]\nAddress=240\n\n[Other]\n; note\nx=1\n"},
    {"ReplacedLineUsesKeyAsPassed", "[setup]\n  address = 378 \n", "Setup", "Address", "240",
     "[setup]\nAddress=240\n"},
    {"AddsKeyAfterLastLineOfSection", "[Setup]\nx=1\n\ny=2\n\n\n[Other]\nz=3\n", "Setup",
     "DAC data", "2048", "[Setup]\nx=1\n\ny=2\nDAC data=2048\n\n\n[Other]\nz=3\n"},
    {"AddsKeyToSectionOfOnlyHeader", "[Setup]\n[Other]\n", "Setup", "Address", "240",
     "[Setup]\nAddress=240\n[Other]\n"},
    {"AddsKeyToCaseDifferentSection", "[SETUP]\nx=1\n", "Setup", "Address", "240",
     "[SETUP]\nx=1\nAddress=240\n"},
    {"AppendsSection", "[Other]\nx=1\n\n", "Setup", "Address", "240",
     "[Other]\nx=1\n\n[Setup]\nAddress=240\n"},
    {"CommentedKeyNotReplaced", "[Setup]\n;Address=1\n", "Setup", "Address", "240",
     "[Setup]\n;Address=1\nAddress=240\n"},
    {"KeyBeforeAnySectionNotReplaced", "Address=1\n[Setup]\n", "Setup", "Address", "240",
     "Address=1\n[Setup]\nAddress=240\n"},
    {"FirstDuplicateKeyReplaced", "[Setup]\nAddress=1\nAddress=2\n", "Setup", "Address", "240",
     "[Setup]\nAddress=240\nAddress=2\n"},
    {"FirstDuplicateSectionGetsKey", "[Setup]\nx=1\n[Other]\n[Setup]\nAddress=2\n", "Setup",
     "Address", "240", "[Setup]\nx=1\nAddress=240\n[Other]\n[Setup]\nAddress=2\n"},
    {"CrlfReplaceKeepsLineEnds", "[Setup]\r\nAddress=378\r\nPort=1\r\n", "Setup", "Address", "240",
     "[Setup]\r\nAddress=240\r\nPort=1\r\n"},
    {"CrlfAddedKeyUsesCrlf", "[Setup]\r\nAddress=378\r\n\r\n[Other]\r\nx=1\r\n", "Setup",
     "DAC data", "2048", "[Setup]\r\nAddress=378\r\nDAC data=2048\r\n\r\n[Other]\r\nx=1\r\n"},
    {"CrlfAppendedSectionUsesCrlf", "[Other]\r\nx=1\r\n", "Setup", "Address", "240",
     "[Other]\r\nx=1\r\n[Setup]\r\nAddress=240\r\n"},
    {"ReplacedLineKeepsOwnLineEnd", "[Setup]\nAddress=378\r\nPort=1\n", "Setup", "Address", "240",
     "[Setup]\nAddress=240\r\nPort=1\n"},
    {"NoFinalNewlineReplaceAddsNone", "[Setup]\nAddress=378", "Setup", "Address", "240",
     "[Setup]\nAddress=240"},
    {"NoFinalNewlineAddKey", "[Setup]\nx=1", "Setup", "Address", "240",
     "[Setup]\nx=1\nAddress=240\n"},
    {"NoFinalNewlineAppendSection", "[Other]\r\nx=1", "Setup", "Address", "240",
     "[Other]\r\nx=1\r\n[Setup]\r\nAddress=240\r\n"},
    {"LoneCrEndingTheFileKeptOnReplace", "[Setup]\r\nAddress=378\r", "Setup", "Address", "240",
     "[Setup]\r\nAddress=240\r"},
    {"LoneCrCompletedBeforeAddedKey", "[Setup]\r\nx=1\r", "Setup", "Address", "240",
     "[Setup]\r\nx=1\r\nAddress=240\r\n"},
    {"LoneCrCompletedBeforeAppendedSection", "[Other]\nx=1\r", "Setup", "Address", "240",
     "[Other]\nx=1\r\n[Setup]\nAddress=240\n"},
    {"NonUtf8BytesKept", "; \xff\xfe caf\xe9\n[Setup]\nAddress=378\n[Other]\nname=\xb5\x80\n",
     "Setup", "Address", "240",
     "; \xff\xfe caf\xe9\n[Setup]\nAddress=240\n[Other]\nname=\xb5\x80\n"},
    {"ValueWrittenAsUtf8", "[Setup]\n", "Setup", "Name", "Pr\u00fcfstand \u00b5",
     "[Setup]\nName=Pr\u00fcfstand \u00b5\n"},
    {"ByteOrderMarkKeptOnReplace", "\xEF\xBB\xBF[Setup]\r\nAddress=378\r\n", "Setup", "Address",
     "240", "\xEF\xBB\xBF[Setup]\r\nAddress=240\r\n"},
    {"ByteOrderMarkKeptBeforeAddedKey", "\xEF\xBB\xBF[Setup]\n", "Setup", "Address", "240",
     "\xEF\xBB\xBF[Setup]\nAddress=240\n"},
    {"ByteOrderMarkAloneGetsNoLineEnd", "\xEF\xBB\xBF", "Setup", "Address", "240",
     "\xEF\xBB\xBF[Setup]\nAddress=240\n"},
};

class IniFileWriteTest : public IniFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniFileWriteTest, ChangesOnlyTheKeyLine) {
  const WriteCase& c = GetParam();
  if (c.before) {
    writeAll(filePath(), *c.before);
  }
  IniFile ini(filePath());
  ini.writeString(c.section, c.key, QString::fromUtf8(c.value));
  // Compared as bytes, because decoding to text could hide a change to line ends, the byte order
  // mark or bytes that are not UTF-8.
  EXPECT_EQ(readAll(filePath()), c.after);
  // Read through the same object, which must therefore see its own write.
  EXPECT_EQ(ini.readString(c.section, c.key, kDefault), QString::fromUtf8(c.value));
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFileWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, LineBreaksInAValueCannotMakeUpLines) {
  writeAll(filePath(), "[Setup]\nAddress=240\n[Other]\nx=1\n");
  IniFile ini(filePath());
  ini.writeString("Setup", "Address", "16\r\n[Other]\nx=2");
  // CR and LF each become one blank, hence two after 16 and one after [Other]. The would-be header
  // and key stay inside the value of Address.
  EXPECT_EQ(readAll(filePath()), "[Setup]\nAddress=16  [Other] x=2\n[Other]\nx=1\n");
  EXPECT_EQ(ini.readString("Other", "x", kDefault), "1");
}

// A NUL byte would make the file one that reading refuses as no text, and
// every later write with it.
TEST_F(IniFileTest, ANulByteInAValueIsWrittenAsABlank) {
  writeAll(filePath(), "[Setup]\nAddress=240\n");
  IniFile ini(filePath());
  // The length 3 is needed because fromUtf8 would otherwise stop at the NUL and give "1". The
  // literal is split so that \0 and 6 are not read as the single octal escape \06.
  ini.writeString("Setup", "Address",
                  QString::fromUtf8("1\0"
                                    "6",
                                    3));
  EXPECT_EQ(readAll(filePath()), "[Setup]\nAddress=1 6\n");
  EXPECT_NO_THROW(ini.writeString("Setup", "DAC data", "2048"));
  EXPECT_EQ(ini.readString("Setup", "Address", kDefault), "1 6");
}

// The window writes both keys in one go; the file must come out as from two
// writes in a row.
class IniFileWriteStringsTest : public IniFileTest,
                                public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniFileWriteStringsTest, GivesTheBytesOfOneWriteAfterTheOther) {
  const WriteCase& c = GetParam();
  // The reference file, given the same starting bytes as the one under test.
  const QString oneByOne = m_dir.filePath("one-by-one.ini");
  if (c.before) {
    writeAll(filePath(), *c.before);
    writeAll(oneByOne, *c.before);
  }
  IniFile(oneByOne).writeString(c.section, c.key, QString::fromUtf8(c.value));
  // A new IniFile makes the second write start from what the first left on disk.
  IniFile(oneByOne).writeString(c.section, "Port", "2");

  // For the row FillsEmptyFile both ways must give "[Setup]\nAddress=240\nPort=2\n".
  IniFile(filePath()).writeStrings(c.section, {{c.key, QString::fromUtf8(c.value)}, {"Port", "2"}});

  // Shows only that the two ways agree; that the bytes of a single write are right is settled by
  // IniFileWriteTest.
  EXPECT_EQ(readAll(filePath()), readAll(oneByOne));
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFileWriteStringsTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, WritesBuildFileFromNothing) {
  IniFile ini(filePath());
  ini.writeString("Setup", "Address", "240");
  // The same object must build on its first write, not on the missing file it started with.
  ini.writeString("Setup", "DAC data", "2048");
  EXPECT_EQ(readAll(filePath()), "[Setup]\nAddress=240\nDAC data=2048\n");
}

TEST_F(IniFileTest, FailedWriteToFolderLeavesItAsItWas) {
  QDir dir(m_dir.path());
  ASSERT_TRUE(dir.mkdir("dulo517.ini"));
  // A file inside shows whether the failed write emptied or replaced the folder.
  const QString inside = QDir(filePath()).filePath("keep.txt");
  writeAll(inside, "kept");

  IniFile ini(filePath());
  try {
    ini.writeString("Setup", "Address", "240");
    // Reached only when writeString returns normally; without it a missing exception would go
    // unreported here.
    FAIL() << "no IniWriteError";
  } catch (const IniWriteError& error) {
    EXPECT_EQ(error.what(), expectedMessage(filePath(), "It is a folder, not a file."));
  }
  EXPECT_TRUE(QFileInfo(filePath()).isDir());
  EXPECT_EQ(readAll(inside), "kept");
  // Hidden entries are listed too, so a temporary file left under a dot name would fail the test.
  EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"dulo517.ini"});
}

TEST_F(IniFileTest, FailedWriteUnderMissingFolderCreatesNothing) {
  const QString path = m_dir.filePath("missing/dulo517.ini");
  IniFile ini(path);
  try {
    ini.writeString("Setup", "Address", "240");
    FAIL() << "no IniWriteError";
  } catch (const IniWriteError& error) {
    // No second sentence is expected here, unlike for a folder in the file's place.
    EXPECT_EQ(error.what(), expectedMessage(path));
  }
  // Also proves that the folder "missing" was not created on the way.
  EXPECT_TRUE(QDir(m_dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(IniWriteErrorTest, NamesAbsolutePathOfRelativeFile) {
  const IniWriteError error("settings/dulo517.ini");
  // Spelled out from the current folder instead of using expectedMessage, so the absolute path is
  // checked without QFileInfo. Neither the folder nor the file has to exist.
  EXPECT_EQ(error.what(),
            "Unable to write to " + QDir::currentPath().toStdString() + "/settings/dulo517.ini.");
}

}  // namespace

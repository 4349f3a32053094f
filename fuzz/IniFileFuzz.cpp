// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file on arbitrary bytes: both keys read, then written one
// after the other as closing the window does. Every line but the two key
// lines (and a [Setup] header when there was none) must come through byte
// for byte, a byte order mark at the start stays there, and reading back
// must give the values written. A file refused as no settings text stays
// as it was.
//
// Input: two bytes give the lengths of the two values (0 to 31), the values
// follow, and the rest is the file.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "IniFile.h"

namespace {

const QString kSection = QStringLiteral("Setup");
const QString kAddressKey = QStringLiteral("Address");
const QString kDacKey = QStringLiteral("DAC data");
const QByteArray kByteOrderMark = "\xEF\xBB\xBF";

// Each line with its line end: "\n" or "\r\n"; the last line may instead end
// in a lone "\r" (a CRLF cut short), or in nothing.
std::vector<QByteArray> linesOf(const QByteArray& bytes) {
  std::vector<QByteArray> lines;
  qsizetype begin = 0;
  while (begin < bytes.size()) {
    const qsizetype newline = bytes.indexOf('\n', begin);
    const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
    lines.push_back(bytes.mid(begin, end - begin));
    begin = end;
  }
  return lines;
}

QByteArray withoutLineEnd(QByteArray line) {
  if (line.endsWith("\r\n")) {
    line.chop(2);
  } else if (line.endsWith('\n') || line.endsWith('\r')) {
    line.chop(1);
  }
  return line;
}

QByteArray lineEnd(const QByteArray& line) { return line.mid(withoutLineEnd(line).size()); }

QByteArray trimmedBlanks(QByteArray text) {
  while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove(0, 1);
  }
  while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) {
    text.chop(1);
  }
  return text;
}

// A line the write may replace: a key line (not a comment) of either key,
// names compared without regard to ASCII case.
bool isOneOfTheKeys(const QByteArray& line) {
  const QByteArray text = trimmedBlanks(withoutLineEnd(line));
  const qsizetype equals = text.indexOf('=');
  if (text.startsWith(';') || equals < 0) {
    return false;
  }
  const QByteArray name = trimmedBlanks(text.left(equals)).toLower();
  return name == "address" || name == "dac data";
}

// A value as its key line holds it: line breaks and NUL bytes become blanks.
QByteArray oneLine(const QString& value) {
  return value.toUtf8().replace('\r', ' ').replace('\n', ' ').replace('\0', ' ');
}

struct Written {
  std::vector<QByteArray> keyLines;
  QByteArray header = "[Setup]";

  bool isKeyLine(const QByteArray& line) const {
    const QByteArray text = withoutLineEnd(line);
    return text == keyLines[0] || text == keyLines[1];
  }
};

[[noreturn]] void fail(const char* what, const QByteArray& before, const QByteArray& after) {
  std::fprintf(stderr, "MISMATCH %s\nbefore: %s\nafter: %s\n", what,
               before.toPercentEncoding().data(), after.toPercentEncoding().data());
  std::abort();
}

// A lone "\r" is only ever completed to "\r\n".
bool gainedLineEnd(const QByteArray& unterminated, const QByteArray& line) {
  return line == unterminated + "\n" ||
         (!unterminated.endsWith('\r') && line == unterminated + "\r\n");
}

// Whether the new lines from j on can be the old lines from i on with at
// most two of the keys' lines replaced by key lines (same line end) and at
// most three lines inserted (the key lines and the section header); an
// unterminated last line may gain a line end. Equal lines are taken as kept;
// where they differ each way is tried, so duplicate lines cannot mislead.
class LineWalk {
 public:
  LineWalk(const QByteArray& before, const QByteArray& after, const Written& written)
      : m_old(linesOf(before)), m_new(linesOf(after)), m_written(written) {}

  bool fits(size_t i = 0, size_t j = 0, int replaced = 0, int inserted = 0) const {
    for (; j < m_new.size(); ++i, ++j) {
      if (!kept(i, j)) {
        return (replaced < 2 && replaces(i, j) && fits(i + 1, j + 1, replaced + 1, inserted)) ||
               (inserted < 3 && isInserted(j) && fits(i, j + 1, replaced, inserted + 1));
      }
    }
    return i == m_old.size();
  }

 private:
  // The last line without a "\n", which a line added after it completes.
  bool lastUnterminated(size_t i) const {
    return i + 1 == m_old.size() && !m_old[i].endsWith('\n');
  }

  bool kept(size_t i, size_t j) const {
    return i < m_old.size() &&
           (m_new[j] == m_old[i] || (lastUnterminated(i) && gainedLineEnd(m_old[i], m_new[j])));
  }

  bool replaces(size_t i, size_t j) const {
    return i < m_old.size() && m_written.isKeyLine(m_new[j]) && isOneOfTheKeys(m_old[i]) &&
           (lineEnd(m_new[j]) == lineEnd(m_old[i]) ||
            (lastUnterminated(i) && gainedLineEnd(lineEnd(m_old[i]), lineEnd(m_new[j]))));
  }

  bool isInserted(size_t j) const {
    return m_written.isKeyLine(m_new[j]) || withoutLineEnd(m_new[j]) == m_written.header;
  }

  std::vector<QByteArray> m_old;
  std::vector<QByteArray> m_new;
  const Written& m_written;
};

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::abort();
  }
  return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    std::abort();
  }
}

const QString& settingsPath() {
  static QTemporaryDir folder;
  static const QString path = folder.filePath(QStringLiteral("dulo517.ini"));
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const size_t addressLength = data[0] % 32;
  const size_t dacLength = data[1] % 32;
  if (size < 2 + addressLength + dacLength) {
    return 0;
  }
  const auto* bytes = reinterpret_cast<const char*>(data);
  const QString address = QString::fromUtf8(bytes + 2, static_cast<qsizetype>(addressLength));
  const QString dac =
      QString::fromUtf8(bytes + 2 + addressLength, static_cast<qsizetype>(dacLength));
  const QByteArray before(bytes + 2 + addressLength + dacLength,
                          static_cast<qsizetype>(size - 2 - addressLength - dacLength));
  writeFile(settingsPath(), before);

  IniFile settings(settingsPath());
  settings.readString(kSection, kAddressKey, QStringLiteral("240"));
  settings.readString(kSection, kDacKey, QStringLiteral("2048"));
  try {
    settings.writeString(kSection, kAddressKey, address);
    settings.writeString(kSection, kDacKey, dac);
  } catch (const IniWriteError&) {
    // Content that is no settings text (UTF-16, lone-CR line ends) is
    // refused, and stays byte for byte.
    const QByteArray kept = readFile(settingsPath());
    if (kept != before) {
      fail("a refused file changed", before, kept);
    }
    return 0;
  }

  const QByteArray after = readFile(settingsPath());
  const Written written{{"Address=" + oneLine(address), "DAC data=" + oneLine(dac)}};
  // The mark is no part of the first line.
  const bool marked = before.startsWith(kByteOrderMark);
  if (after.startsWith(kByteOrderMark) != marked) {
    fail("a byte order mark was lost or made up", before, after);
  }
  const qsizetype textStart = marked ? kByteOrderMark.size() : 0;
  if (!LineWalk(before.sliced(textStart), after.sliced(textStart), written).fits()) {
    fail("a line changed that is no key line, or one was lost", before, after);
  }
  if (settings.readString(kSection, kAddressKey, {}).toUtf8() != trimmedBlanks(oneLine(address)) ||
      settings.readString(kSection, kDacKey, {}).toUtf8() != trimmedBlanks(oneLine(dac))) {
    fail("a value read back is not the value written", before, after);
  }
  return 0;
}

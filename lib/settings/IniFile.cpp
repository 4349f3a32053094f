// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniFile.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// One line of the file as byte offsets: the text is [begin, end), the line end
// (LF or CRLF, absent on an unterminated last line, or a lone CR that ends the
// file) is [end, next).
struct Line {
  qsizetype begin = 0;
  qsizetype end = 0;
  qsizetype next = 0;
};

using LineIterator = std::vector<Line>::const_iterator;

// Where a key lives: the first matching section's header and the lines up to
// the next header, and the first matching key line in them, if any.
struct KeyLocation {
  LineIterator sectionHeader;
  LineIterator sectionEnd;
  std::optional<Line> keyLine;
};

// A UTF-8 byte order mark, which some editors put at the start of a file, is
// no part of its first line; it stays where it is.
constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";

qsizetype textStart(const QByteArray& bytes) {
  return bytes.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

std::vector<Line> splitLines(const QByteArray& bytes) {
  std::vector<Line> lines;
  qsizetype begin = textStart(bytes);
  while (begin < bytes.size()) {
    const qsizetype newline = bytes.indexOf('\n', begin);
    if (newline < 0) {
      // Most likely the rest of a CRLF line end, cut off.
      const bool loneCr = bytes.endsWith('\r');
      lines.push_back({begin, bytes.size() - (loneCr ? 1 : 0), bytes.size()});
      break;
    }
    const bool crlf = newline > begin && bytes[newline - 1] == '\r';
    lines.push_back({begin, crlf ? newline - 1 : newline, newline + 1});
    begin = newline + 1;
  }
  return lines;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimBlanks(QByteArrayView text) {
  while (!text.isEmpty() && isBlank(text.front())) {
    text = text.sliced(1);
  }
  while (!text.isEmpty() && isBlank(text.back())) {
    text.chop(1);
  }
  return text;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters fold; any other byte, such as part of a UTF-8 sequence,
// must match exactly.
bool equalsIgnoringAsciiCase(QByteArrayView a, QByteArrayView b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

QByteArrayView lineText(const QByteArray& bytes, const Line& line) {
  return QByteArrayView(bytes).sliced(line.begin, line.end - line.begin);
}

// Anything after the closing bracket is ignored, as a trailing comment would be.
std::optional<QByteArrayView> sectionName(QByteArrayView text) {
  text = trimBlanks(text);
  if (!text.startsWith('[')) {
    return std::nullopt;
  }
  const qsizetype close = text.indexOf(']');
  if (close < 0) {
    return std::nullopt;
  }
  return trimBlanks(text.sliced(1, close - 1));
}

std::optional<QByteArrayView> keyName(QByteArrayView text) {
  const QByteArrayView trimmed = trimBlanks(text);
  const qsizetype equals = trimmed.indexOf('=');
  if (trimmed.startsWith(';') || equals < 0) {
    return std::nullopt;
  }
  return trimBlanks(trimmed.first(equals));
}

QByteArrayView keyValue(QByteArrayView text) {
  return trimBlanks(text.sliced(text.indexOf('=') + 1));
}

// A value that starts with U+FEFF keeps it: QString::fromUtf8 would take it
// for a byte order mark and drop it.
QString valueText(QByteArrayView bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return decoder(bytes);
}

LineIterator findSection(const QByteArray& bytes, const std::vector<Line>& lines,
                         QByteArrayView section) {
  return std::find_if(lines.cbegin(), lines.cend(), [&](const Line& line) {
    const auto name = sectionName(lineText(bytes, line));
    return name && equalsIgnoringAsciiCase(*name, section);
  });
}

std::optional<KeyLocation> findKey(const QByteArray& bytes, const std::vector<Line>& lines,
                                   QByteArrayView section, QByteArrayView key) {
  const LineIterator header = findSection(bytes, lines, section);
  if (header == lines.cend()) {
    return std::nullopt;
  }
  KeyLocation location{header, header + 1, std::nullopt};
  for (; location.sectionEnd != lines.cend(); ++location.sectionEnd) {
    const QByteArrayView text = lineText(bytes, *location.sectionEnd);
    if (sectionName(text)) {
      break;
    }
    const auto name = keyName(text);
    if (!location.keyLine && name && equalsIgnoringAsciiCase(*name, key)) {
      location.keyLine = *location.sectionEnd;
    }
  }
  return location;
}

QByteArray lineEndStyle(const QByteArray& bytes) {
  const qsizetype newline = bytes.indexOf('\n');
  return newline > 0 && bytes[newline - 1] == '\r' ? "\r\n" : "\n";
}

// Before a line is added after the file's last line, that line gets an end:
// the file's own, or a LF that completes a lone CR to a CRLF.
void endLastLine(QByteArray& bytes, const QByteArray& lineEnd) {
  if (bytes.size() == textStart(bytes) || bytes.endsWith('\n')) {
    return;
  }
  bytes += bytes.endsWith('\r') ? QByteArray("\n") : lineEnd;
}

// New keys go after the section's last non-blank line, so blank lines that set
// it apart from the next section stay below it.
void insertIntoSection(QByteArray& bytes, const KeyLocation& location, const QByteArray& keyLine,
                       const QByteArray& lineEnd) {
  Line last = *location.sectionHeader;
  for (auto line = location.sectionHeader; line != location.sectionEnd; ++line) {
    if (!trimBlanks(lineText(bytes, *line)).isEmpty()) {
      last = *line;
    }
  }
  if (last.next == bytes.size()) {
    endLastLine(bytes, lineEnd);
    last.next = bytes.size();
  }
  bytes.insert(last.next, keyLine + lineEnd);
}

void appendSection(QByteArray& bytes, QByteArrayView section, const QByteArray& keyLine,
                   const QByteArray& lineEnd) {
  endLastLine(bytes, lineEnd);
  bytes += '[' + section.toByteArray() + ']' + lineEnd + keyLine + lineEnd;
}

QByteArray withKeyLine(QByteArray bytes, QByteArrayView section, QByteArrayView key,
                       const QByteArray& keyLine) {
  const QByteArray lineEnd = lineEndStyle(bytes);
  const std::vector<Line> lines = splitLines(bytes);
  const auto location = findKey(bytes, lines, section, key);
  if (!location) {
    appendSection(bytes, section, keyLine, lineEnd);
  } else if (location->keyLine) {
    const Line& line = *location->keyLine;
    bytes.replace(line.begin, line.end - line.begin, keyLine);
  } else {
    insertIntoSection(bytes, *location, keyLine, lineEnd);
  }
  return bytes;
}

// Empty when the bytes are text a settings file may hold. Lines that end in
// a lone CR, as old Mac editors end them, leave no LF at all; a lone CR at
// the very end is the rest of a CRLF cut off, and one inside a line of a
// file with LFs is text.
QString contentRefusal(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0')) {
    return QStringLiteral("It is not UTF-8 text (UTF-16, perhaps): save it as UTF-8.");
  }
  const qsizetype cr = bytes.indexOf('\r');
  if (cr >= 0 && cr + 1 < bytes.size() && !bytes.contains('\n')) {
    return QStringLiteral("Its lines end in a lone CR: save it with LF or CRLF line ends.");
  }
  return {};
}

FileRead withContentChecked(FileRead file) {
  const QString refusal = contentRefusal(file.bytes);
  if (!refusal.isEmpty()) {
    file.state = FileRead::State::Unreadable;
    file.bytes.clear();
    file.reason = refusal;
  }
  return file;
}

}  // namespace

IniWriteError::IniWriteError(const QString& path, const QString& reason)
    : std::runtime_error(("Unable to write to " + QFileInfo(path).absoluteFilePath() + "." +
                          (reason.isEmpty() ? QString() : " " + reason))
                             .toStdString()) {}

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

FileRead IniFile::read() const { return withContentChecked(readUserFile(m_path)); }

FileRead IniFile::readAsIs() const { return withContentChecked(readFileAsIs(m_path)); }

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
  // A missing or unreadable file holds no key.
  return valueIn(read().bytes, section, key, defaultValue);
}

QString IniFile::valueIn(const QByteArray& bytes, const QString& section, const QString& key,
                         const QString& defaultValue) {
  const auto location = findKey(bytes, splitLines(bytes), section.toUtf8(), key.toUtf8());
  if (!location || !location->keyLine) {
    return defaultValue;
  }
  return valueText(keyValue(lineText(bytes, *location->keyLine)));
}

std::vector<std::pair<QString, QString>> IniFile::entriesIn(const QByteArray& bytes,
                                                            const QString& section) {
  const std::vector<Line> lines = splitLines(bytes);
  std::vector<std::pair<QString, QString>> entries;
  LineIterator line = findSection(bytes, lines, section.toUtf8());
  if (line == lines.cend()) {
    return entries;
  }
  for (++line; line != lines.cend() && !sectionName(lineText(bytes, *line)); ++line) {
    const QByteArrayView text = lineText(bytes, *line);
    if (const auto name = keyName(text)) {
      entries.emplace_back(valueText(*name), valueText(keyValue(text)));
    }
  }
  return entries;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
  writeStrings(section, {{key, value}});
}

void IniFile::writeStrings(const QString& section,
                           const std::vector<std::pair<QString, QString>>& keyValues) {
  const FileRead existing = read();
  // Writing without the old content would throw away every other setting.
  if (existing.state == FileRead::State::Unreadable) {
    throw IniWriteError(m_path, existing.reason);
  }
  if (existing.unlocked) {
    throw IniWriteError(m_path, heldLockReason());
  }
  QByteArray bytes = existing.bytes;

  for (const auto& [key, value] : keyValues) {
    // A line break pasted into a field would split the key's line and make up
    // lines of its own, and a NUL byte would make the file one that reading
    // refuses as no text; a settings line holds either as a blank.
    QByteArray oneLineValue = value.toUtf8();
    oneLineValue.replace('\r', ' ').replace('\n', ' ').replace('\0', ' ');
    bytes = withKeyLine(bytes, section.toUtf8(), key.toUtf8(), key.toUtf8() + '=' + oneLineValue);
  }

  const FileWrite written = replaceFile(m_path, bytes);
  if (!written.written) {
    throw IniWriteError(m_path, written.reason);
  }
}

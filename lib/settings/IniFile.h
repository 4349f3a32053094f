// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: keys read one at a time and written one or several at a
// time, with the semantics of the classic INI profile functions.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <utility>
#include <vector>
#include "FileReplace.h"

// Raised when the settings file cannot be written; what() is the text the
// user sees: "Unable to write to <full path>.", and the reason, when there is
// one to give, as a second sentence.
class IniWriteError : public std::runtime_error {
 public:
  explicit IniWriteError(const QString& path, const QString& reason = {});
};

class IniFile {
 public:
  explicit IniFile(QString path);

  const QString& path() const { return m_path; }

  // The file read once for several keys (readUserFile in FileReplace.h).
  // Content that is no settings text (UTF-16, lines that end in a lone CR)
  // is unreadable: read as one long line, it would be added to.
  FileRead read() const;

  // The same for a file the tester never writes (readFileAsIs in
  // FileReplace.h).
  FileRead readAsIs() const;

  // The key's value in the content of a settings file, with surrounding
  // blanks removed, or defaultValue.
  static QString valueIn(const QByteArray& bytes, const QString& section, const QString& key,
                         const QString& defaultValue);

  // Every key of the section and its value, blanks removed, in the file's
  // order: for a section that is a list, such as a station's badges.
  static std::vector<std::pair<QString, QString>> entriesIn(const QByteArray& bytes,
                                                            const QString& section);

  // The key's value with surrounding blanks removed, or defaultValue when the
  // file, the section or the key is missing, or the file cannot be read (see
  // readUserFile in FileReplace.h).
  QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

  // Replaces the key's line, or adds the key at the end of its section, or
  // adds the section at the end of the file, or creates the file. Every other
  // byte of the file is kept. Throws IniWriteError and leaves the file as it
  // was when it cannot be written, or was read without its lock.
  void writeString(const QString& section, const QString& key, const QString& value);

  // The same as writeString for each key in turn, in one replacement of the
  // file: it holds all of the new values or none of them.
  void writeStrings(const QString& section,
                    const std::vector<std::pair<QString, QString>>& keyValues);

 private:
  QString m_path;
};

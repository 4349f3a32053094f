// The settings file: keys read one at a time and written one or several at a
// time, with the semantics of the classic INI profile functions.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <utility>
#include <vector>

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

  // The key's value with surrounding blanks removed, or defaultValue when the
  // file, the section or the key is missing, or the file cannot be read (see
  // readUserFile in FileReplace.h).
  QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

  // Replaces the key's line, or adds the key at the end of its section, or
  // adds the section at the end of the file, or creates the file. Every other
  // byte of the file is kept. Throws IniWriteError and leaves the file as it
  // was when it cannot be written.
  void writeString(const QString& section, const QString& key, const QString& value);

  // The same as writeString for each key in turn, in one replacement of the
  // file: it holds all of the new values or none of them.
  void writeStrings(const QString& section,
                    const std::vector<std::pair<QString, QString>>& keyValues);

 private:
  QString m_path;
};

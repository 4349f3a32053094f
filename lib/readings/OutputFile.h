// The files the command-line tool writes its readings and pictures to, as
// the user named them: "-" for standard output, /dev/null, or a regular file
// reached through no link of another user. A pipe, another device or a
// folder is refused before anything is written, so nothing waits on a FIFO
// that nobody reads.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A stream of readings: opened before the run, emptied only once the run
// has started, so that a run that cannot start leaves yesterday's log whole.
class OutputStream {
 public:
  OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  ~OutputStream();

  // Empty or "-" is standard output. False, with error() one line naming
  // the path, when it may not be written.
  bool open(const QString& path);
  // Empties a file that was there before; for the run's first write.
  bool start();
  // Removes a file that open() made, for a run that never started; going
  // out of scope unstarted does the same.
  void abandon();

  QFile& device() { return m_file; }
  const QString& error() const { return m_error; }

 private:
  QFile m_file;
  QString m_path;
  bool m_created = false;
  bool m_started = false;
  QString m_error;
};

// Makes bytes the whole content of path, or writes them to standard output
// for "-". A regular file is replaced at once, by a complete copy written
// beside it and renamed over it, so that it is never cut short; a write
// that fails (a full disk) leaves the old file as it was. False with *error
// one line naming the path and the reason.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);

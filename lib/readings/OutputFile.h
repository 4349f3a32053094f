// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The files the command-line tool writes its readings and pictures to, as
// the user named them: "-" for standard output, /dev/null, or a regular file
// reached through no link of another user. A pipe, another device or a
// folder is refused before anything is written, so nothing waits on a FIFO
// that nobody reads.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Writes straight to a descriptor, each write whole or failed with the
// system's reason: QFile's buffer reports a disk that fills in the middle
// of a write as "Unknown error".
class DescriptorDevice final : public QIODevice {
 public:
  ~DescriptorDevice() override;
  // Opens for writing to `descriptor`, closed on close() when `owned`.
  bool openDescriptor(int descriptor, bool owned);
  void close() override;
  bool isSequential() const override { return true; }
  int handle() const { return m_descriptor; }
  // The reason the first failed write gave; empty while none has failed.
  const QString& failure() const { return m_failure; }

 protected:
  qint64 readData(char* data, qint64 size) override;
  qint64 writeData(const char* data, qint64 size) override;

 private:
  int m_descriptor = -1;
  bool m_owned = false;
  QString m_failure;
};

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
  // Puts what was written on disk. False, with error() one line naming the
  // path and the reason, when a write or the sync failed.
  bool finish();
  // Removes a file that open() made, for a run that never started; going
  // out of scope unstarted does the same.
  void abandon();

  QIODevice& device() { return m_device; }
  // Whether a write to the device has failed (error() says why after
  // finish()).
  bool failed() const { return !m_device.failure().isEmpty(); }
  const QString& error() const { return m_error; }

 private:
  DescriptorDevice m_device;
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

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and replacing a file the user keeps, so that a failure, or the
// program killed while it writes, never leaves it cut off or half written.
#pragma once

#include <QByteArray>
#include <QString>

struct FileRead {
  enum class State { Missing, Read, Unreadable };
  State state = State::Missing;
  QByteArray bytes;
  // Why it is unreadable, for the user; empty when there is nothing to add.
  QString reason;
  // What the user should know of a read that went on all the same: another
  // program's lock not waited for, a copy of old content ignored.
  QString notice;
  // Read without its lock, which another program holds: the content may be
  // half of another tester's write, fit to show but not to write back.
  bool unlocked = false;
};

// The file's content, through the links findUserFile (UserFile.h) follows.
// A write in place that was cut short is undone first. A file larger than
// kMostUserFileBytes is not read; no lock is waited for longer than a second.
FileRead readUserFile(const QString& path);

// The same for a file the tester only reads, such as the site-wide defaults:
// nothing is undone, so that it is never written, whoever runs the program.
FileRead readFileAsIs(const QString& path);

// Why a file read without its lock (FileRead::unlocked) is not written.
QString heldLockReason();

struct FileWrite {
  bool written = false;
  // Why not, for the user; empty when there is nothing to add.
  QString reason;
};

// Makes bytes the whole content of the file path leads to; written when they
// are all on disk.
//
// Normally a complete copy is written beside the file, with the old file's
// owner, group, mode, ACL and extended attributes, and renamed over it;
// copies that earlier writes, cut short, left behind go first (only the
// user's own, under the tester's own hidden name). Where no copy can be made
// (the folder takes no new files), it cannot keep all of those, or the file
// has other names (hard links), the file is written in place, while a copy
// of its old content waits elsewhere (KeptCopy.h); should that write fail,
// the old content is written back. When not written, the file is as it was, or does
// not exist if it did not before.
FileWrite replaceFile(const QString& path, const QByteArray& bytes);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// While a file is written in place, a copy of its old content waits beside it
// or in a folder of the user's own, so that a write cut short (the program
// killed, the power lost) is undone at the next start: the file is always
// either the old one or the new one.
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QString>

// ~/.local/state/dulo517, after XDG_STATE_HOME.
QString keptCopyFolder();

// /var/tmp/dulo517-<user id>, after TMPDIR: made for the copies when neither
// the file's own folder nor the state folder takes them.
QString privateCopyFolder();

struct KeptCopy {
  // Where the copy is; empty when none could be kept.
  QString path;
  // Why none could be kept, for the user.
  QString reason;
};

// Writes and syncs a copy of old, the content of the file at path with
// status: in the file's own folder when the user may add files there, else
// in the state folder, else in the private folder. Folders of the user's
// own must be just that: no one else may write to them.
KeptCopy keepOldCopy(const QString& path, const struct stat& status, const QByteArray& old);

// Once the file is whole again.
void dropOldCopy(const KeptCopy& copy);

// Whether a copy of the file at path, finished or not, may be there.
bool hasOldCopy(const QString& path);

struct PutBack {
  // False when a copy could not be put back; it is then kept for the next try.
  bool done = true;
  // What the user should know: a copy that is not the user's own, or that
  // others may have written, is never put back.
  QString notice;
};

// Puts the copy an interrupted write left back into the file at path, open
// for writing with status, which the caller holds locked. A copy of a file
// no longer at path is dropped.
PutBack putBackOldCopy(const QString& path, int descriptor, const struct stat& status);

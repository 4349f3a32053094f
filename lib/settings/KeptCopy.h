// While a file is written in place, a copy of its old content waits in the
// user's own state folder, so that a write cut short (the program killed, the
// power lost) is undone at the next start: the file is always either the old
// one or the new one.
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QString>

// ~/.local/state/dulo517, after XDG_STATE_HOME.
QString keptCopyFolder();

// Writes and syncs a copy of old, the content of the file at path with
// status; true when it is on disk.
bool keepOldCopy(const QString& path, const struct stat& status, const QByteArray& old);

// Once the file is whole again.
void dropOldCopy(const QString& path);

// Whether a copy of the file at path, finished or not, is still there.
bool hasOldCopy(const QString& path);

// Puts the copy an interrupted write left back into the file at path, open
// for writing with status, which the caller holds locked. A copy of a file
// no longer at path is dropped. False when a copy could not be put back; it
// is then kept for the next try.
bool putBackOldCopy(const QString& path, int descriptor, const struct stat& status);

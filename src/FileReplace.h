// Replacing a file the user keeps, so that a failure never leaves it cut off
// or half written.
#pragma once

#include <QByteArray>
#include <QString>

// Makes bytes the file's whole content; true when they are all on disk.
//
// Normally a complete copy is written beside the file and renamed over it,
// with the old file's owner, group and mode. Where no copy can be made (the
// folder is not writable) or it could not be given the old owner, the file is
// written in place, keeping its owner; should that fail, the old content is
// written back. On false the file is as it was, or does not exist if it did
// not before.
bool replaceFile(const QString& path, const QByteArray& bytes);

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Runs kept while their store cannot be reached: each whole record in a file
// of its own in the spool folder ($XDG_STATE_HOME/dulo517/spool), with the
// address of the store it was meant for, until a sync puts it there. An
// upload is idempotent on the run's id: a run already in the store is never
// stored twice, and a file is removed only once its run is committed. A run
// that could not look its plan's approval up is taken as approved when the
// store has the plan approved from before the run.
//
// The spool trusts only what it wrote itself: the folder and each file must
// be the user's own and writable by nobody else, a file a regular one (no
// link) of at most kMostSpoolFileBytes, signed with the key beside the
// folder (HMAC-SHA256 over its bytes). A file that fails any of that is
// moved aside, to the quarantine folder beside the spool, for the user to
// look at; it is never uploaded. A sync uploads only to the store the
// command uses: a run meant for another waits for a sync with that store.
// It also removes the half-written copies that writers killed in the middle
// left, once they are ten minutes old.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

#include "DatabaseAddress.h"
#include "TestRecord.h"

// ~/.local/state/dulo517/spool, or under $XDG_STATE_HOME. Beside a spool
// folder F are its key, F.key, and its quarantine, F-quarantine.
QString spoolFolder();

// The most a spooled file may hold. The shipped plans' records are some 12
// and 20 KiB; a record is the plan's text (at most 1 MiB, twice that
// escaped as JSON at worst), some 60 bytes a measurement or sweep point and
// 95 a reading, which takes 55 ms at the default gate: 16 MiB is more than
// two hours of readings without a break, yet little to read and parse.
constexpr qsizetype kMostSpoolFileBytes = qsizetype{16} << 20;

// What a spooled file holds, unsigned, as one line of JSON: the address of
// the store the run was meant for, the plan's text and the record. What a
// run kept nowhere is printed as.
QByteArray spoolDocument(const TestRecord& record, const DatabaseAddress& address);

// Writes the record to `folder`, signed, synced to disk and read back
// whole. False, with *error one line naming the file and the system's
// reason, when it cannot: then it is not kept there.
bool spoolRecord(const QString& folder, const TestRecord& record, const DatabaseAddress& address,
                 QString* error);

struct SyncResult {
  // Runs put in the store now, and those there already.
  int uploaded = 0;
  int present = 0;
  // Files left in the spool: their store cannot be reached, or they wait
  // for another store. One line each on why.
  QStringList left;
  // Files moved to the quarantine folder, one line each naming the file,
  // why, and where it is now.
  QStringList quarantined;
};

// Uploads each spooled run meant for `store`, the store the command uses.
// A file another sync is uploading meanwhile, or took already, is left to
// it and counted by it. `stop`, when given, is the caller's stop flag, as
// ResultsStore::open takes it.
SyncResult syncSpool(const QString& folder, const DatabaseAddress& store,
                     const std::atomic<bool>* stop = nullptr);

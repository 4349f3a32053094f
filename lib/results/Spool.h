// Runs kept while their store cannot be reached: each whole record in a file
// of its own in the spool folder ($XDG_STATE_HOME/dulo517/spool), written
// atomically, with the address of the store it was meant for, until a sync
// puts it there. An upload is idempotent on the run's id: a run already in
// the store is never stored twice, and a file is removed only once its run
// is committed. A run that could not look its plan's approval up is taken
// as approved when the store has the plan approved from before the run.
#pragma once

#include <QString>
#include <QStringList>

#include "DatabaseAddress.h"
#include "TestRecord.h"

// ~/.local/state/dulo517/spool, or under $XDG_STATE_HOME.
QString spoolFolder();

// Writes the whole record, plan text included, to `folder`. False, with
// *error, when it cannot.
bool spoolRecord(const QString& folder, const TestRecord& record, const DatabaseAddress& address,
                 QString* error);

struct SyncResult {
  // Runs put in their stores now, and those there already.
  int uploaded = 0;
  int present = 0;
  // Files left for the next sync: one line each on why.
  QStringList errors;
};

// Uploads each spooled run to the store it was meant for.
SyncResult syncSpool(const QString& folder);

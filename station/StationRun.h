// One unit's run at the station, carried out on the run thread, the way
// `dulo517ctl test` carries it out: the
// record begun in the store before the first step, each step saved as it
// ends, the outcome written last; with the shared server away, the run goes
// on and its whole record is spooled at its end (the window's store thread
// uploads the spool, so that two uploads never race). The thread owns the port,
// the module and its store connection while the run lasts.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

#include "DatabaseAddress.h"
#include "PlanFile.h"
#include "RunStart.h"
#include "TestRunner.h"

struct RunOrder {
  PlanFile plan;
  QString serial;
  RunBench bench;
  DatabaseAddress database;
  uint8_t moduleAddress = 0;
};

struct RunDone {
  TestRecord record;
  // The serial's runs in the store, this one included; 0 when not stored.
  int runCount = 0;
  // Why the record is not (or not wholly) in the store; empty when it is.
  QString storeError;
  // In the spool folder, waiting for the store.
  bool spooled = false;
  // Why it is in neither the store nor the spool: the record is lost.
  QString spoolError;
  // Why it was refused before it began (the plan's max_attempts): nothing
  // ran, nothing was kept.
  QString refusal;
};

// Refused without a run when the serial has failed as many production runs
// of the plan as it allows. ERROR without a run when the store cannot be
// used for any reason but a
// PostgreSQL server out of reach (a missing driver, a store refused, a role
// without the right to record runs), or the run cannot be begun in it: the
// bench's to mend first, as for the command line. `stop` also ends a wait
// on a server that does not answer. `begun` is told the serial's runs in the
// store, this one included, once the run is begun there, so that a unit
// tested before shows it.
RunDone carryOutRun(const RunOrder& order, const std::atomic<bool>& stop,
                    const RunProgress& progress, const std::function<void(int runs)>& begun);

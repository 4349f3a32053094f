// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The station's count for the day and for the shift, from the store's runs,
// by the lot's one definition of yield (LotSummary.h): the units whose first
// run ever was in the span, first-pass and final yields, the units without a
// verdict, retests of units tested before apart, the mean cycle time and the
// measurements that failed first most often; and the last runs with their
// verdicts. Each span's figures are those of `dulo517ctl results summary
// --since START --station ID --include engineering,simulated` for a station
// that ran one plan revision in it: every run at the station counts.
#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTime>
#include <optional>
#include <vector>

#include "LotSummary.h"
#include "ResultsStore.h"
#include "TestPlan.h"

struct TallyPeriod {
  QDateTime since;
  LotSummary lot;
};

struct DayTally {
  TallyPeriod day;
  // None while the shift is the day.
  std::optional<TallyPeriod> shift;
  // This station's runs, newest first, at most the number asked for.
  std::vector<TestRecord> last;
};

// Where a span begins, and those of its serials run before then.
struct TallySpan {
  QDateTime since;
  QSet<QString> testedBefore;
};

// Of the shifts' starts (local times of day, in order), the latest one not
// after `now`: yesterday's last while today's first is still to come, as for
// a night shift over midnight. Without any, the day's start.
QDateTime shiftStart(const QList<QTime>& starts, const QDateTime& now);

// When the shift or the day next changes after `now`, for the tally to be
// read again then.
QDateTime nextTallyChange(const QList<QTime>& starts, const QDateTime& now);

// `runs`: the station's runs from the earlier of the two starts on, newest
// first, as the store lists them.
DayTally tallyOf(const std::vector<TestRecord>& runs, const TallySpan& day,
                 const std::optional<TallySpan>& shift, int lastCount);

// The same read from the store, for `station` at `now`; none, with the
// store's lastError(), when it cannot be read.
std::optional<DayTally> readDayTally(ResultsStore& store, const QString& station,
                                     const QList<QTime>& shiftStarts, const QDateTime& now,
                                     int lastCount);

// A block of short lines a span, the shift's first:
//   Shift from 22:00: units 3, first pass 66.7 %, final 100.0 %
//   1 without a verdict, retests of earlier units 1
//   mean cycle 65.2 s
//   failed first: Converter transfer 2, f_0mV 1
// "no unit yet" before any; the second line only when there is something
// to say, the last only after a failure. A failure is named by the plan's
// title of its step, when `plan` gives one.
QString tallyText(const DayTally& tally, const TestPlan* plan);

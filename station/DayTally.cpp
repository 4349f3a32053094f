// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DayTally.h"

#include <QCoreApplication>
#include <algorithm>

#include "LotRuns.h"
#include "LotSummaryOutput.h"

namespace {

// The failures a line lead acts on first.
constexpr size_t kTopFailures = 3;

// The share is a fraction: 2 of 3 gives 0.6667 and reads "66.7 %". A missing share reads as a
// dash, so it can't be taken for a yield of 0.0 %.
QString percentText(const std::optional<double>& share) {
  constexpr double kPercent = 100;
  return share ? QStringLiteral("%1 %").arg(*share * kPercent, 0, 'f', 1) : QStringLiteral("-");
}

// Compares epoch milliseconds, so a run started exactly at the span's start is in it. The runs
// keep their order.
std::vector<TestRecord> runsSince(const std::vector<TestRecord>& runs, const QDateTime& since) {
  const int64_t sinceMs = since.toMSecsSinceEpoch();
  std::vector<TestRecord> inSpan;
  std::copy_if(runs.begin(), runs.end(), std::back_inserter(inSpan),
               [sinceMs](const TestRecord& run) { return run.startedMs >= sinceMs; });
  return inSpan;
}

TallyPeriod periodOf(const std::vector<TestRecord>& runs, const TallySpan& span) {
  return {span.since, summarizeLot(runsSince(runs, span.since), span.testedBefore)};
}

// A sweep's derived values ("transfer.gain") by its title and their part:
// "Converter transfer (gain)".
QString failureName(const TestPlan* plan, const QString& measurement) {
  if (plan == nullptr) {
    return measurement;
  }
  for (const PlanStep& step : plan->steps) {
    // A step without a title or a name can't label anything; when no other step matches, the
    // measurement's own name is returned.
    if (step.title.isEmpty() || step.name.isEmpty()) {
      continue;
    }
    if (measurement == step.name) {
      return step.title;
    }
    // The dot is part of the prefix, so a step "transfer" matches "transfer.gain" but not
    // "transfer2.gain", and what follows the prefix is just "gain".
    const QString prefix = step.name + QLatin1Char('.');
    if (step.kind == StepKind::Sweep && measurement.startsWith(prefix)) {
      return QStringLiteral("%1 (%2)").arg(step.title, measurement.mid(prefix.size()));
    }
  }
  return measurement;
}

QString periodText(const QString& heading, const LotSummary& lot, const TestPlan* plan) {
  QString text =
      heading + QStringLiteral(": ") +
      (lot.units == 0 ? QCoreApplication::translate("DayTally", "no unit yet")
                      : QCoreApplication::translate("DayTally", "units %1, first pass %2, final %3")
                            .arg(lot.units)
                            .arg(percentText(lot.firstPassYield()), percentText(lot.finalYield())));
  // Units without a verdict and retests share one line, joined by a comma; with neither, the line
  // is left out.
  QStringList apart;
  if (!lot.noVerdictSerials.isEmpty()) {
    apart << QCoreApplication::translate("DayTally", "%1 without a verdict")
                 .arg(lot.noVerdictSerials.size());
  }
  if (!lot.retests.empty()) {
    apart << QCoreApplication::translate("DayTally", "retests of earlier units %1")
                 .arg(lot.retests.size());
  }
  if (!apart.isEmpty()) {
    text += QLatin1Char('\n') + apart.join(QStringLiteral(", "));
  }
  text += QLatin1Char('\n') +
          QCoreApplication::translate("DayTally", "mean cycle %1").arg(cycleTimeText(lot));
  QStringList failures;
  // Takes the failures in the order the summary gives them. The bound is the smaller of three and
  // the list's size, so a lot with one failure lists one.
  for (size_t at = 0; at < std::min(kTopFailures, lot.firstFailures.size()); ++at) {
    const FailureCount& failure = lot.firstFailures[at];
    failures
        << QStringLiteral("%1 %2").arg(failureName(plan, failure.measurement)).arg(failure.runs);
  }
  if (!failures.isEmpty()) {
    text += QLatin1Char('\n') + QCoreApplication::translate("DayTally", "failed first: %1")
                                    .arg(failures.join(QStringLiteral(", ")));
  }
  return text;
}

std::optional<TallySpan> spanOf(ResultsStore& store, const std::vector<TestRecord>& runs,
                                const QDateTime& since) {
  LotReportInput lot;
  // readDayTally filters by time and station alone, so both kinds are included here too: the
  // earlier runs are asked for on the same terms as the runs counted.
  lot.sinceMs = since.toMSecsSinceEpoch();
  lot.includeEngineering = true;
  lot.includeSimulated = true;
  lot.runs = runsSince(runs, since);
  const auto before = testedBefore(store, lot);
  // No value means the look-up failed; an empty set is a valid answer and goes on into the span.
  if (!before) {
    return std::nullopt;
  }
  return TallySpan{since, *before};
}

}  // namespace

QDateTime shiftStart(const QList<QTime>& starts, const QDateTime& now) {
  QDateTime latest;
  for (const QTime& start : starts) {
    QDateTime candidate(now.date(), start);
    // A start still to come today counts as yesterday's. With 06:00, 14:00 and 22:00 at 03:00, all
    // three move back a day and yesterday's 22:00 is the latest. At exactly 06:00 that start is
    // not after now, so the new shift has begun.
    if (candidate > now) {
      candidate = QDateTime(now.date().addDays(-1), start);
    }
    if (!latest.isValid() || candidate > latest) {
      latest = candidate;
    }
  }
  return latest.isValid() ? latest : now.date().startOfDay();
}

QDateTime nextTallyChange(const QList<QTime>& starts, const QDateTime& now) {
  // Midnight is the upper limit, since the day's figures change then even in the middle of a
  // shift.
  QDateTime next = now.date().addDays(1).startOfDay();
  for (const QTime& start : starts) {
    QDateTime candidate(now.date(), start);
    // A start equal to now has already taken effect, so it moves to tomorrow and the result stays
    // later than now. With 06:00, 14:00 and 22:00 at 14:00 the answer is 22:00; at 23:00 it is
    // midnight.
    if (candidate <= now) {
      candidate = QDateTime(now.date().addDays(1), start);
    }
    next = std::min(next, candidate);
  }
  return next;
}

DayTally tallyOf(const std::vector<TestRecord>& runs, const TallySpan& day,
                 const std::optional<TallySpan>& shift, int lastCount) {
  DayTally tally;
  tally.day = periodOf(runs, day);
  if (shift) {
    tally.shift = periodOf(runs, *shift);
  }
  // The count is raised to zero before the cast: -1 as a size_t would be huge, and the minimum
  // would then let the whole list through.
  const auto count = std::min(runs.size(), static_cast<size_t>(std::max(lastCount, 0)));
  tally.last.assign(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(count));
  return tally;
}

std::optional<DayTally> readDayTally(ResultsStore& store, const QString& station,
                                     const QList<QTime>& shiftStarts, const QDateTime& now,
                                     int lastCount) {
  const QDateTime dayStart = now.date().startOfDay();
  const QDateTime shiftFrom = shiftStart(shiftStarts, now);
  RunFilter filter;
  // One read serves both spans, so it starts at the earlier one. At 03:00 in a shift from 22:00
  // that is yesterday's 22:00; at 15:00 in a shift from 14:00 it is midnight.
  filter.sinceMs = std::min(dayStart, shiftFrom).toMSecsSinceEpoch();
  filter.station = station;
  const auto runs = lotRuns(store, filter);
  if (!runs) {
    return std::nullopt;
  }
  const auto day = spanOf(store, *runs, dayStart);
  if (!day) {
    return std::nullopt;
  }
  std::optional<TallySpan> shift;
  // The two are equal without shift starts or with a shift that begins with the day. The shift
  // then stays empty, and tallyText prints one block instead of the same figures twice.
  if (shiftFrom != dayStart) {
    shift = spanOf(store, *runs, shiftFrom);
    if (!shift) {
      return std::nullopt;
    }
  }
  // The last runs come from the whole read, so shortly after midnight they can include runs of the
  // night shift from the day before.
  return tallyOf(*runs, *day, shift, lastCount);
}

QString tallyText(const DayTally& tally, const TestPlan* plan) {
  if (!tally.shift) {
    return periodText(QCoreApplication::translate("DayTally", "Today"), tally.day.lot, plan);
  }
  return periodText(QCoreApplication::translate("DayTally", "Shift from %1")
                        .arg(tally.shift->since.toString(QStringLiteral("HH:mm"))),
                    tally.shift->lot, plan) +
         QStringLiteral("\n\n") +
         periodText(QCoreApplication::translate("DayTally", "Today"), tally.day.lot, plan);
}

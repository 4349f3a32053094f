// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A lot report, a PDF for a quality engineer: the runs started in a span,
// of one plan, station or work order if asked, with the units tested, the
// first-pass and final yields, the runs without a verdict counted apart, a
// Pareto of first failing measurements, and each measurement's spread and
// Cpk against its limits, one section a plan revision; the dates in local
// time with the zone named. Engineering and simulated runs are left out
// unless asked for, and the first page says when they are in.
#pragma once

#include <QIODevice>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "LotSummary.h"
#include "TestRecord.h"

struct LotReportInput {
  // The runs of the span, with their measurements; in any order.
  std::vector<TestRecord> runs;
  // The serials of those runs that had runs (of the kinds counted) before
  // the span: their runs are retests.
  QSet<QString> testedBefore;
  // UTC epoch milliseconds; since inclusive, until exclusive.
  int64_t sinceMs = 0;
  std::optional<int64_t> untilMs;
  // Empty: any.
  QString planName;
  QString station;
  QString workOrder;
  bool includeEngineering = false;
  bool includeSimulated = false;
  int64_t issuedMs = 0;
};

struct LotSelection {
  // The runs the report counts, pointing into its input's runs, and how many
  // it left out (an engineering run on the simulated module counts as
  // engineering).
  RunPointers counted;
  int leftOutEngineering = 0;
  int leftOutSimulated = 0;
};

// Valid while `input` is.
LotSelection selectLotRuns(const LotReportInput& input);
// The figures the report shows, one section a plan revision, for any other
// view of the same lot.
std::vector<RevisionSummary> summarizeLotReport(const LotReportInput& input,
                                                const LotSelection& selection);

// Needs a QGuiApplication. False, with *error, when it cannot be written.
bool writeLotReport(const LotReportInput& input, QIODevice& output, QString* error);

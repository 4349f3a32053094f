// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A lot's runs read from the store, as the lot report and the station's
// tally count them.
#pragma once

#include <QJsonObject>
#include <QSet>
#include <optional>
#include <vector>

#include "LotReport.h"
#include "ResultsStore.h"

// The runs the filter takes with their measurements, as records of what a
// lot's report reads (no steps, no sweeps); newest first, as listed. With
// `measurement`, the runs carry that one and those that may have failed.
std::optional<std::vector<TestRecord>> lotRuns(ResultsStore& store, const RunFilter& filter,
                                               const QString& measurement = {});

// The serials of the lot's runs that had runs before its span, at any
// station and on any plan, of the kinds the lot counts: a unit belongs to the
// span of its first run ever. One indexed look-up for many serials.
std::optional<QSet<QString>> testedBefore(ResultsStore& store, const LotReportInput& lot);

// Which lot to read: the runs' filter (its span, plan and station), and
// whether runs of unapproved plans and of the simulated module count.
struct LotQuery {
  RunFilter filter;
  bool includeEngineering = false;
  bool includeSimulated = false;
};

// The lot's runs and the serials tested before it, as the lot report and
// `results summary` read them; none when the store cannot be read
// (lastError() says). `issuedMs`: when the report is made. With
// `measurement`, the runs carry that one and those that may have failed,
// which the verdicts and first failures read: that measurement's chart and
// spread come out as from the whole lot at a fraction of the reading, the
// lot's other spreads do not.
std::optional<LotReportInput> readLot(ResultsStore& store, const LotQuery& query, int64_t issuedMs,
                                      const QString& measurement = {});

// The lot's figures as `results summary --format json` prints them: since,
// until, plan, station, left_out_engineering, left_out_simulated, and
// revisions, each as revisionJson() (LotSummaryOutput.h) gives it.
QJsonObject lotJson(const LotReportInput& input);
// The same from the lot's selection and figures, when the caller has them.
QJsonObject lotJson(const LotReportInput& input, const LotSelection& selection,
                    const std::vector<RevisionSummary>& revisions);

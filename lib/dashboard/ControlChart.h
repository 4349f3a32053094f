// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A measurement's control chart over a lot: each unit's value from its
// first complete run (PASS or FAIL, the run the lot summary's spreads and
// Cpk take), in the order the units were tested; the mean and 3 sigma
// control limits of a baseline, the first units of the lot; the points that
// break a run rule; and the Cpk with its n as the lot summary gives it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "LotReport.h"
#include "RunRules.h"

// The units the control limits are drawn from: enough for a sigma to mean
// something, few enough for a drift later in the lot to show against them.
constexpr std::size_t kBaselineUnits = 20;
// A chart breaks a rule now when a rule is broken at one of its last this
// many points: the longest rule's run.
constexpr std::size_t kRecentPoints = 9;

struct ChartPoint {
  QString serial;
  QString runId;
  int64_t startedMs = 0;
  double value = 0;
};

// The Cpk of one plan revision, from its lot summary.
struct RevisionCapability {
  QString version;
  QString sha256;
  int64_t count = 0;
  std::optional<double> cpk;
};

struct ControlChart {
  QString plan;
  QString measurement;
  QString unit;
  std::vector<ChartPoint> points;
  // How many of the first points the limits are drawn from.
  std::size_t baselineUnits = 0;
  // None below two points or without spread.
  std::optional<ControlLimits> limits;
  // The plan's limits in the latest run that had the measurement.
  std::optional<double> low;
  std::optional<double> high;
  std::vector<RuleBreak> breaks;
  std::vector<RevisionCapability> capability;
};

// The chart of the measurement of the plan (by name) in the lot's counted
// runs.
ControlChart controlChart(const LotReportInput& lot, const QString& plan,
                          const QString& measurement);
// Every chart the lot has: each plan's measurements with a spread. From the
// lot's selection and figures, which its page has already: a lot of 100,000
// runs takes a while to sum up.
std::vector<ControlChart> controlCharts(const LotReportInput& lot, const LotSelection& selection,
                                        const std::vector<RevisionSummary>& revisions);
// Whether a rule is broken at one of the last kRecentPoints points.
bool breaksNow(const ControlChart& chart);

QJsonObject chartJson(const ControlChart& chart);
// The chart and the histogram as SVG documents drawn by the plot library,
// every text escaped. Need a QGuiApplication.
QByteArray controlChartPicture(const ControlChart& chart);
QByteArray histogramPicture(const ControlChart& chart);

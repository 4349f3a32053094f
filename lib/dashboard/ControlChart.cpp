// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlChart.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QSize>
#include <algorithm>

#include "ControlChartPlot.h"
#include "LotSummary.h"
#include "RecordTime.h"

namespace {

// As wide as the page shows it at most.
constexpr QSize kChartSize{760, 340};

// The lot summary's own choice of a unit's run for its spread: the first
// that ended PASS or FAIL.
const TestRecord* firstComplete(const RunPointers& runs) {
  // "First" means first in the order given; unitsOf() sorts by start time, so this finds the
  // earliest finished run. A unit whose runs all ended otherwise gives null.
  const auto found = std::find_if(runs.begin(), runs.end(), [](const TestRecord* run) {
    return run->outcome == Outcome::Pass || run->outcome == Outcome::Fail;
  });
  return found == runs.end() ? nullptr : *found;
}

// Each unit of the lot (not a retest) with its runs of the plan in the
// order they started, the units in the order of their first run.
std::vector<RunPointers> unitsOf(const RunPointers& counted, const QSet<QString>& testedBefore,
                                 const QString& plan) {
  RunPointers ordered;
  for (const TestRecord* run : counted) {
    if (run->plan.name == plan && !testedBefore.contains(run->serial)) {
      ordered.push_back(run);
    }
  }
  // Stable, so runs that started in the same millisecond keep the order they were counted in and
  // the chart does not change between calls.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto* a, const auto* b) { return a->startedMs < b->startedMs; });
  // Maps a serial to its place in units. Runs of A, B, A give A the place 0 with two runs and B
  // the place 1 with one. A place stays right as the vector grows, where a pointer to an element
  // might not.
  QMap<QString, std::size_t> index;
  std::vector<RunPointers> units;
  for (const TestRecord* run : ordered) {
    const auto at = index.constFind(run->serial);
    if (at == index.constEnd()) {
      index.insert(run->serial, units.size());
      units.push_back({run});
    } else {
      units[*at].push_back(run);
    }
  }
  return units;
}

// The pointer leads into the run's own list and is good only as long as that run is. The first
// measurement of the name counts; null when there is none.
const MeasurementRecord* measurementOf(const TestRecord& run, const QString& name) {
  const auto found = std::find_if(run.measurements.begin(), run.measurements.end(),
                                  [&](const MeasurementRecord& m) { return m.name == name; });
  return found == run.measurements.end() ? nullptr : &*found;
}

void addCapability(ControlChart& chart, const std::vector<RevisionSummary>& revisions) {
  // The chart joins all revisions of a plan, but capability stays apart for each, so two revisions
  // with this measurement give two entries.
  for (const RevisionSummary& revision : revisions) {
    if (revision.plan.name != chart.plan) {
      continue;
    }
    for (const MeasurementSpread& spread : revision.lot.spreads) {
      if (spread.name == chart.measurement) {
        chart.capability.push_back(
            {revision.plan.version, revision.plan.sha256, spread.count, spread.cpk});
      }
    }
  }
}

// `units`: those of the plan, as unitsOf() gives them.
ControlChart chartOf(const std::vector<RunPointers>& units,
                     const std::vector<RevisionSummary>& revisions, const QString& plan,
                     const QString& measurement) {
  ControlChart chart;
  chart.plan = plan;
  chart.measurement = measurement;
  // Below any start time from 1970 on, so the first point sets the unit and limits.
  int64_t limitsAt = -1;
  for (const auto& runs : units) {
    const TestRecord* first = firstComplete(runs);
    const MeasurementRecord* m = first ? measurementOf(*first, measurement) : nullptr;
    // Units without a finished run or without a value make no point, so a point's index is not its
    // unit's index.
    if (m == nullptr || !m->value) {
      continue;
    }
    chart.points.push_back({first->serial, first->runId, first->startedMs, *m->value});
    // Points follow each unit's first run, not the run that is charted, so the last point need not
    // be the newest. If A is aborted at 10 and passes at 50 while B passes at 20, A comes first
    // yet its limits are kept. On equal times the later point wins.
    if (first->startedMs >= limitsAt) {
      limitsAt = first->startedMs;
      chart.unit = m->unit;
      chart.low = m->low;
      chart.high = m->high;
    }
  }
  // Holds one value for each point in the same order, which is why the index in a rule break can
  // be used on chart.points.
  std::vector<double> values;
  for (const ChartPoint& point : chart.points) {
    values.push_back(point.value);
  }
  // A lot with fewer units than the baseline reports the number it has.
  chart.baselineUnits = std::min(kBaselineUnits, values.size());
  chart.limits = controlLimits(values, kBaselineUnits);
  if (chart.limits) {
    chart.breaks = ruleBreaks(values, *chart.limits);
  }
  addCapability(chart, revisions);
  return chart;
}

// A missing number becomes JSON null, so a reader can tell it from a measured 0.
QJsonValue optionalNumber(const std::optional<double>& value) {
  return value ? QJsonValue(*value) : QJsonValue();
}

ControlChartData plotDataOf(const ControlChart& chart) {
  ControlChartData data;
  data.title = chart.plan + QStringLiteral(": ") + chart.measurement;
  data.valueTitle = chart.unit.isEmpty()
                        ? chart.measurement
                        : QStringLiteral("%1 [%2]").arg(chart.measurement, chart.unit);
  for (const ChartPoint& point : chart.points) {
    data.values.push_back(point.value);
  }
  // Only the index of the point goes to the plot; which rule was broken is left out.
  for (const RuleBreak& b : chart.breaks) {
    data.breaks.push_back(b.index);
  }
  if (chart.limits) {
    data.control = ControlBand{chart.limits->mean, chart.limits->sigma};
  }
  data.low = chart.low;
  data.high = chart.high;
  return data;
}

}  // namespace

ControlChart controlChart(const LotReportInput& lot, const QString& plan,
                          const QString& measurement) {
  // Selects and summarizes the whole lot for a single chart; for several charts, controlCharts()
  // shares that work. A plan or measurement the lot does not have gives a chart without points.
  const LotSelection selection = selectLotRuns(lot);
  return chartOf(unitsOf(selection.counted, lot.testedBefore, plan),
                 summarizeLotReport(lot, selection), plan, measurement);
}

std::vector<ControlChart> controlCharts(const LotReportInput& lot, const LotSelection& selection,
                                        const std::vector<RevisionSummary>& revisions) {
  std::vector<std::pair<QString, QString>> seen;
  // Each plan's units sorted out once for all its charts: a lot of 100,000
  // units has a dozen of them.
  QHash<QString, std::vector<RunPointers>> units;
  std::vector<ControlChart> charts;
  for (const RevisionSummary& revision : revisions) {
    const QString& plan = revision.plan.name;
    auto planUnits = units.find(plan);
    if (planUnits == units.end()) {
      // insert() returns an iterator to the new entry, so planUnits is valid on both paths. It is
      // used only until the next revision, before another insert can move the entries.
      planUnits = units.insert(plan, unitsOf(selection.counted, lot.testedBefore, plan));
    }
    for (const MeasurementSpread& spread : revision.lot.spreads) {
      const std::pair<QString, QString> key{plan, spread.name};
      // Two revisions that share a measurement get one chart, placed where the pair first appears,
      // since chartOf() already covers the plan's runs of every revision.
      if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
        seen.push_back(key);
        charts.push_back(chartOf(*planUnits, revisions, plan, spread.name));
      }
    }
  }
  return charts;
}

bool breaksNow(const ControlChart& chart) {
  const std::size_t count = chart.points.size();
  // The first index that counts as recent is count - kRecentPoints. Written as a sum because that
  // difference would wrap round to a huge unsigned number on a chart with fewer points, and no
  // break would count.
  return std::any_of(chart.breaks.begin(), chart.breaks.end(),
                     [&](const RuleBreak& b) { return b.index + kRecentPoints >= count; });
}

QJsonObject chartJson(const ControlChart& chart) {
  QJsonArray points;
  for (const ChartPoint& point : chart.points) {
    points.append(QJsonObject{{"serial", point.serial},
                              {"run", point.runId},
                              {"started", localTimeText(point.startedMs)},
                              {"value", point.value}});
  }
  QJsonArray breaks;
  for (const RuleBreak& b : chart.breaks) {
    // The index starts at 0 and refers to the "points" array of the same object. It must lie
    // within chart.points, which is read here without a check.
    breaks.append(QJsonObject{{"point", static_cast<qint64>(b.index)},
                              {"serial", chart.points[b.index].serial},
                              {"rule", ruleKey(b.rule)}});
  }
  QJsonArray capability;
  for (const RevisionCapability& c : chart.capability) {
    capability.append(QJsonObject{{"version", c.version},
                                  {"sha256", c.sha256},
                                  {"n", static_cast<qint64>(c.count)},
                                  {"cpk", optionalNumber(c.cpk)}});
  }
  // The keys are the same for every chart: without control limits, "mean" and "sigma" are null
  // rather than left out.
  return {{"plan", chart.plan},
          {"measurement", chart.measurement},
          {"unit", chart.unit},
          {"low", optionalNumber(chart.low)},
          {"high", optionalNumber(chart.high)},
          {"baseline_units", static_cast<qint64>(chart.baselineUnits)},
          {"mean", chart.limits ? QJsonValue(chart.limits->mean) : QJsonValue()},
          {"sigma", chart.limits ? QJsonValue(chart.limits->sigma) : QJsonValue()},
          {"breaks_now", breaksNow(chart)},
          {"points", points},
          {"breaks", breaks},
          {"capability", capability}};
}

// Takes the same plot data and size as histogramPicture(), so the two pictures of a chart agree in
// titles, values and limits.
QByteArray controlChartPicture(const ControlChart& chart) {
  return controlChartSvg(plotDataOf(chart), kChartSize);
}

QByteArray histogramPicture(const ControlChart& chart) {
  return valueHistogramSvg(plotDataOf(chart), kChartSize);
}

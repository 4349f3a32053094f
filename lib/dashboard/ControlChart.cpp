#include "ControlChart.h"

#include <QJsonArray>
#include <QMap>
#include <algorithm>
#include <cmath>

#include "LotSummary.h"
#include "RecordTime.h"
#include "SvgText.h"

namespace {

constexpr double kWidth = 760;
constexpr double kHeight = 280;
constexpr double kLeft = 70;
constexpr double kRight = 20;
constexpr double kTop = 20;
constexpr double kBottom = 30;
constexpr int kHistogramBins = 20;

// The lot summary's own choice of a unit's run for its spread: the first
// that ended PASS or FAIL.
const TestRecord* firstComplete(const std::vector<const TestRecord*>& runs) {
  const auto found = std::find_if(runs.begin(), runs.end(), [](const TestRecord* run) {
    return run->outcome == Outcome::Pass || run->outcome == Outcome::Fail;
  });
  return found == runs.end() ? nullptr : *found;
}

// Each unit of the lot (not a retest) with its runs of the plan in the
// order they started, the units in the order of their first run.
std::vector<std::vector<const TestRecord*>> unitsOf(const std::vector<TestRecord>& counted,
                                                    const QSet<QString>& testedBefore,
                                                    const QString& plan) {
  std::vector<const TestRecord*> ordered;
  for (const TestRecord& run : counted) {
    if (run.plan.name == plan && !testedBefore.contains(run.serial)) {
      ordered.push_back(&run);
    }
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto* a, const auto* b) { return a->startedMs < b->startedMs; });
  QMap<QString, std::size_t> index;
  std::vector<std::vector<const TestRecord*>> units;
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

const MeasurementRecord* measurementOf(const TestRecord& run, const QString& name) {
  const auto found = std::find_if(run.measurements.begin(), run.measurements.end(),
                                  [&](const MeasurementRecord& m) { return m.name == name; });
  return found == run.measurements.end() ? nullptr : &*found;
}

void addCapability(ControlChart& chart, const std::vector<RevisionSummary>& revisions) {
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

ControlChart chartOf(const LotReportInput& lot, const LotSelection& selection,
                     const std::vector<RevisionSummary>& revisions, const QString& plan,
                     const QString& measurement) {
  ControlChart chart;
  chart.plan = plan;
  chart.measurement = measurement;
  int64_t limitsAt = -1;
  for (const auto& runs : unitsOf(selection.counted, lot.testedBefore, plan)) {
    const TestRecord* first = firstComplete(runs);
    const MeasurementRecord* m = first ? measurementOf(*first, measurement) : nullptr;
    if (m == nullptr || !m->value) {
      continue;
    }
    chart.points.push_back({first->serial, first->runId, first->startedMs, *m->value});
    if (first->startedMs >= limitsAt) {
      limitsAt = first->startedMs;
      chart.unit = m->unit;
      chart.low = m->low;
      chart.high = m->high;
    }
  }
  std::vector<double> values;
  for (const ChartPoint& point : chart.points) {
    values.push_back(point.value);
  }
  chart.baselineUnits = std::min(kBaselineUnits, values.size());
  chart.limits = controlLimits(values, kBaselineUnits);
  if (chart.limits) {
    chart.breaks = ruleBreaks(values, *chart.limits);
  }
  addCapability(chart, revisions);
  return chart;
}

QJsonValue optionalNumber(const std::optional<double>& value) {
  return value ? QJsonValue(*value) : QJsonValue();
}

// The value axis: the points, the control limits and the plan's limits.
struct Span {
  double low = 0;
  double high = 1;
};

Span spanOf(const ControlChart& chart) {
  std::vector<double> shown;
  for (const ChartPoint& point : chart.points) {
    shown.push_back(point.value);
  }
  if (chart.limits) {
    shown.push_back(chart.limits->mean - 3 * chart.limits->sigma);
    shown.push_back(chart.limits->mean + 3 * chart.limits->sigma);
  }
  for (const auto& limit : {chart.low, chart.high}) {
    if (limit) {
      shown.push_back(*limit);
    }
  }
  if (shown.empty()) {
    return {};
  }
  const auto [low, high] = std::minmax_element(shown.begin(), shown.end());
  const double margin = *high > *low ? (*high - *low) * 0.05 : std::max(1.0, std::abs(*low) * 0.01);
  return {*low - margin, *high + margin};
}

QString svgStart(const QString& title) {
  return QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" role=\"img\" "
             "class=\"chart\"><title>%3</title>"
             "<rect class=\"frame\" x=\"%4\" y=\"%5\" width=\"%6\" height=\"%7\"/>")
      .arg(svgNumber(kWidth), svgNumber(kHeight), htmlText(title), svgNumber(kLeft),
           svgNumber(kTop), svgNumber(kWidth - kLeft - kRight),
           svgNumber(kHeight - kTop - kBottom));
}

// A horizontal line across the plot at `y`, labelled at the left.
QString levelLine(double y, const QString& kind, const QString& label) {
  return QStringLiteral(
             "<line class=\"%1\" x1=\"%2\" y1=\"%3\" x2=\"%4\" y2=\"%3\"/>"
             "<text class=\"label\" x=\"%5\" y=\"%3\" text-anchor=\"end\">%6</text>")
      .arg(kind, svgNumber(kLeft), svgNumber(y), svgNumber(kWidth - kRight), svgNumber(kLeft - 4),
           htmlText(label));
}

// A vertical line at `x`, labelled at the top.
QString markLine(double x, const QString& kind, const QString& label) {
  return QStringLiteral(
             "<line class=\"%1\" x1=\"%2\" y1=\"%3\" x2=\"%2\" y2=\"%4\"/>"
             "<text class=\"label\" x=\"%2\" y=\"%5\" text-anchor=\"middle\">%6</text>")
      .arg(kind, svgNumber(x), svgNumber(kTop), svgNumber(kHeight - kBottom), svgNumber(kTop - 6),
           htmlText(label));
}

QString numberLabel(double value) { return QString::number(value, 'g', 7); }

}  // namespace

ControlChart controlChart(const LotReportInput& lot, const QString& plan,
                          const QString& measurement) {
  const LotSelection selection = selectLotRuns(lot);
  return chartOf(lot, selection, summarizeLotReport(lot, selection), plan, measurement);
}

std::vector<ControlChart> controlCharts(const LotReportInput& lot) {
  const LotSelection selection = selectLotRuns(lot);
  const std::vector<RevisionSummary> revisions = summarizeLotReport(lot, selection);
  std::vector<std::pair<QString, QString>> seen;
  std::vector<ControlChart> charts;
  for (const RevisionSummary& revision : revisions) {
    for (const MeasurementSpread& spread : revision.lot.spreads) {
      const std::pair<QString, QString> key{revision.plan.name, spread.name};
      if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
        seen.push_back(key);
        charts.push_back(chartOf(lot, selection, revisions, key.first, key.second));
      }
    }
  }
  return charts;
}

bool breaksNow(const ControlChart& chart) {
  const std::size_t count = chart.points.size();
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

QString controlChartSvg(const ControlChart& chart) {
  const Span span = spanOf(chart);
  const double plotWidth = kWidth - kLeft - kRight;
  const double plotHeight = kHeight - kTop - kBottom;
  const auto yOf = [&](double v) {
    return kTop + plotHeight * (span.high - v) / (span.high - span.low);
  };
  const auto xOf = [&](std::size_t i) {
    return kLeft + plotWidth * (static_cast<double>(i) + 0.5) /
                       static_cast<double>(std::max<std::size_t>(chart.points.size(), 1));
  };
  QString svg = svgStart(chart.plan + QStringLiteral(": ") + chart.measurement);
  if (chart.limits) {
    const ControlLimits& l = *chart.limits;
    svg += levelLine(yOf(l.mean), QStringLiteral("mean"), QStringLiteral("mean"));
    svg += levelLine(yOf(l.mean + 3 * l.sigma), QStringLiteral("control"), QStringLiteral("+3σ"));
    svg += levelLine(yOf(l.mean - 3 * l.sigma), QStringLiteral("control"), QStringLiteral("-3σ"));
  }
  if (chart.high) {
    svg += levelLine(yOf(*chart.high), QStringLiteral("plan-limit"), numberLabel(*chart.high));
  }
  if (chart.low) {
    svg += levelLine(yOf(*chart.low), QStringLiteral("plan-limit"), numberLabel(*chart.low));
  }
  QString path;
  for (std::size_t i = 0; i < chart.points.size(); ++i) {
    path += (i == 0 ? QStringLiteral("M") : QStringLiteral(" L")) + svgNumber(xOf(i)) +
            QLatin1Char(' ') + svgNumber(yOf(chart.points[i].value));
  }
  if (!path.isEmpty()) {
    svg += QStringLiteral("<path class=\"series\" d=\"%1\"/>").arg(path);
  }
  std::vector<bool> broken(chart.points.size(), false);
  for (const RuleBreak& b : chart.breaks) {
    broken[b.index] = true;
  }
  for (std::size_t i = 0; i < chart.points.size(); ++i) {
    svg += QStringLiteral(
               "<circle class=\"%1\" cx=\"%2\" cy=\"%3\" r=\"%4\"><title>%5: "
               "%6</title></circle>")
               .arg(broken[i] ? QStringLiteral("break") : QStringLiteral("point"),
                    svgNumber(xOf(i)), svgNumber(yOf(chart.points[i].value)),
                    broken[i] ? QStringLiteral("4") : QStringLiteral("2.5"),
                    htmlText(chart.points[i].serial), numberLabel(chart.points[i].value));
  }
  return svg + QStringLiteral("</svg>");
}

QString histogramSvg(const ControlChart& chart) {
  const Span span = spanOf(chart);
  const double plotWidth = kWidth - kLeft - kRight;
  const double plotHeight = kHeight - kTop - kBottom;
  const auto xOf = [&](double v) {
    return kLeft + plotWidth * (v - span.low) / (span.high - span.low);
  };
  std::vector<int> bins(kHistogramBins, 0);
  for (const ChartPoint& point : chart.points) {
    const double at = (point.value - span.low) / (span.high - span.low) * kHistogramBins;
    ++bins[std::clamp(static_cast<int>(at), 0, kHistogramBins - 1)];
  }
  const int tallest = std::max(1, *std::max_element(bins.begin(), bins.end()));
  QString svg = svgStart(chart.measurement + QStringLiteral(" histogram"));
  const double binWidth = plotWidth / kHistogramBins;
  for (int i = 0; i < kHistogramBins; ++i) {
    const double height = plotHeight * bins[i] / tallest;
    svg += QStringLiteral("<rect class=\"bar\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>")
               .arg(svgNumber(kLeft + i * binWidth), svgNumber(kTop + plotHeight - height),
                    svgNumber(binWidth), svgNumber(height));
  }
  if (chart.low) {
    svg += markLine(xOf(*chart.low), QStringLiteral("plan-limit"), numberLabel(*chart.low));
  }
  if (chart.high) {
    svg += markLine(xOf(*chart.high), QStringLiteral("plan-limit"), numberLabel(*chart.high));
  }
  if (chart.limits) {
    svg += markLine(xOf(chart.limits->mean), QStringLiteral("mean"), QStringLiteral("mean"));
  }
  return svg + QStringLiteral("</svg>");
}

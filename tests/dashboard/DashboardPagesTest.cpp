// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDate>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "ControlChart.h"
#include "DashboardData.h"
#include "DashboardPages.h"
#include "GuiApplication.h"
#include "SampleRecord.h"

namespace {

const int64_t kDayStart = QDate(2026, 12, 18).startOfDay().toMSecsSinceEpoch();
constexpr int64_t kMinute = int64_t{60} * 1000;

class DashboardPagesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.isValid());
    QString error;
    const auto address = DatabaseAddress::parse(
        QStringLiteral("sqlite:") + m_folder.filePath(QStringLiteral("results.sqlite")), &error);
    ASSERT_TRUE(address) << error.toStdString();
    m_store = ResultsStore::open(*address, &error);
    ASSERT_TRUE(m_store) << error.toStdString();
  }

  void save(const TestRecord& record) { ASSERT_TRUE(m_store->saveRun(record)); }

  // A unit run at `minute` of the day; a shift of 200 Hz fails it.
  void saveRun(const QString& serial, int minute, double shift = 0) {
    save(sample::record(serial, sample::newRunId(), kDayStart + minute * kMinute, shift));
  }

  LineView line() {
    LotQuery query;
    query.filter.sinceMs = kDayStart;
    query.filter.untilMs = kDayStart + int64_t{24} * 60 * kMinute;
    query.includeSimulated = true;
    query.includeEngineering = true;
    const auto read = readLine(*m_store, query, kDayStart);
    EXPECT_TRUE(read) << m_store->lastError().toStdString();
    return read.value_or(LineView{});
  }

  QTemporaryDir m_folder;
  std::unique_ptr<ResultsStore> m_store;
};

bool wellFormed(const QString& svg) {
  QXmlStreamReader reader(svg);
  while (!reader.atEnd()) {
    reader.readNext();
  }
  return !reader.hasError();
}

// A worked out by hand: A passes; B fails (both frequencies high), then
// passes; C fails (low). 3 units, 4 attempts, 1 passed first, 2 in the
// end; f_500mV failed first twice.
TEST_F(DashboardPagesTest, LineFiguresAreTheLotSummarys) {
  saveRun(QStringLiteral("A"), 1);
  saveRun(QStringLiteral("B"), 2, 200);
  saveRun(QStringLiteral("B"), 3);
  saveRun(QStringLiteral("C"), 4, -200);
  const QJsonObject json = lineJson(line());
  const QJsonArray revisions = json[QStringLiteral("revisions")].toArray();
  ASSERT_EQ(revisions.size(), 1);
  const QJsonObject revision = revisions.first().toObject();
  EXPECT_EQ(revision[QStringLiteral("units")].toInt(), 3);
  EXPECT_EQ(revision[QStringLiteral("attempts")].toInt(), 4);
  EXPECT_EQ(revision[QStringLiteral("first_pass_units")].toInt(), 1);
  EXPECT_EQ(revision[QStringLiteral("final_pass_units")].toInt(), 2);
  EXPECT_DOUBLE_EQ(revision[QStringLiteral("first_pass_yield")].toDouble(), 1.0 / 3);
  EXPECT_DOUBLE_EQ(revision[QStringLiteral("final_yield")].toDouble(), 2.0 / 3);
  const QJsonObject first = revision[QStringLiteral("first_failures")].toArray().first().toObject();
  EXPECT_EQ(first[QStringLiteral("measurement")].toString(), QStringLiteral("f_500mV"));
  EXPECT_EQ(first[QStringLiteral("attempts")].toInt(), 2);
  // One station: its figures are the line's.
  const QJsonArray stations = json[QStringLiteral("stations")].toArray();
  ASSERT_EQ(stations.size(), 1);
  EXPECT_EQ(stations.first()[QStringLiteral("revisions")], json[QStringLiteral("revisions")]);
  EXPECT_EQ(json[QStringLiteral("last_runs")].toArray().first()[QStringLiteral("serial")],
            QStringLiteral("C"));
  const QString html = linePageHtml(line(), {});
  EXPECT_TRUE(html.contains(QStringLiteral("33.3 %")) && html.contains(QStringLiteral("66.7 %")));
}

// The transfer's gain creeps up from unit to unit, well inside its limits
// (0.9 to 1.1): every unit passes, and the run rules see the drift while
// the other measurements, which only scatter, raise nothing.
TEST_F(DashboardPagesTest, DriftIsFlaggedBeforeAnyUnitFails) {
  constexpr int kUnits = 40;
  // A scatter with no run longer than two and no side held for long.
  constexpr int kScatter[] = {3, -4, 1, 5, -2, 0, -5, 2, -1, 4, -3};
  for (int unit = 0; unit < kUnits; ++unit) {
    const int scatter = kScatter[unit % std::size(kScatter)];
    const double drift = unit < 20 ? 0 : (unit - 20) * 0.0015;
    TestRecord record = sample::record(QStringLiteral("D%1").arg(unit), sample::newRunId(),
                                       kDayStart + unit * kMinute, scatter * 0.4);
    for (MeasurementRecord& m : record.measurements) {
      if (m.name == QStringLiteral("transfer.gain")) {
        m.value = 0.95 + scatter * 0.0004 + drift;
      }
    }
    ASSERT_EQ(record.outcome, Outcome::Pass) << unit;
    save(record);
  }
  const LineView view = line();
  QStringList flagged;
  for (const auto& chart : lineJson(view)[QStringLiteral("breaking_run_rules")].toArray()) {
    flagged << chart[QStringLiteral("measurement")].toString();
  }
  EXPECT_EQ(flagged, QStringList{QStringLiteral("transfer.gain")});
  const ControlChart gain =
      controlChart(view.lot, sample::plan().name, QStringLiteral("transfer.gain"));
  ASSERT_EQ(gain.points.size(), std::size_t{kUnits});
  EXPECT_EQ(gain.baselineUnits, kBaselineUnits);
  EXPECT_FALSE(gain.breaks.empty());
  for (const RuleBreak& b : gain.breaks) {
    EXPECT_GE(b.index, std::size_t{20}) << "a rule broken before the drift began";
  }
  // The Cpk is the lot summary's, with its n.
  ASSERT_EQ(gain.capability.size(), 1u);
  EXPECT_EQ(gain.capability.front().count, kUnits);
  EXPECT_TRUE(wellFormed(QString::fromUtf8(controlChartPicture(gain))));
  EXPECT_TRUE(wellFormed(QString::fromUtf8(histogramPicture(gain))));
}

// A serial, a measurement's and a sweep's name full of markup show as text
// on every page and in every picture (the charts, the line page's Pareto of
// first failures and the unit page's sweeps draw the names), and leave the
// SVG well-formed.
TEST_F(DashboardPagesTest, MarkupFromTheStoreShowsAsText) {
  const QString markup = QStringLiteral("<script>alert('x')</script>\"&<b onload=x>");
  for (int unit = 0; unit < 3; ++unit) {
    TestRecord record = sample::record(markup + QString::number(unit), sample::newRunId(),
                                       kDayStart + unit * kMinute, unit == 1 ? 200 : 0);
    for (MeasurementRecord& m : record.measurements) {
      if (m.name == QStringLiteral("f_500mV")) {
        m.name = markup;
      }
    }
    for (SweepRecord& sweep : record.sweeps) {
      sweep.name = markup;
    }
    save(record);
  }
  const LineView view = line();
  const auto unit = readUnit(*m_store, markup + QStringLiteral("1"));
  ASSERT_TRUE(unit);
  const ControlChart chart = controlChart(view.lot, sample::plan().name, markup);
  ASSERT_EQ(chart.points.size(), 3u);
  const QString pictures[] = {QString::fromUtf8(controlChartPicture(chart)),
                              QString::fromUtf8(histogramPicture(chart))};
  const QString pages[] = {linePageHtml(view, {}), unitPageHtml(*unit), chartPageHtml(chart, {}),
                           pictures[0], pictures[1]};
  for (const QString& page : pages) {
    EXPECT_FALSE(page.contains(QStringLiteral("<script>alert")));
    EXPECT_FALSE(page.contains(QStringLiteral("<b onload")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert")));
  }
  for (const QString& picture : pictures) {
    EXPECT_TRUE(wellFormed(picture));
  }
  // The unit's sweep, drawn under its name.
  EXPECT_EQ(pages[1].count(QStringLiteral("<svg")), unit->runs.front().record.sweeps.size());
}

}  // namespace

// Each station's figures are its own runs' alone, and a station whose runs
// were all left out (a run on the simulated module, not asked for) still
// has its line, with no figures.
TEST(StationSummariesTest, EachStationCountsItsOwnRuns) {
  LotReportInput lot;
  lot.includeEngineering = true;
  const auto at = [&](const QString& serial, const QString& station, int minute) {
    lot.runs.push_back(sample::record(serial, sample::newRunId(), kDayStart + minute * kMinute));
    lot.runs.back().station = station;
    lot.runs.back().simulated = false;
  };
  at(QStringLiteral("A"), QStringLiteral("bench-2"), 1);
  at(QStringLiteral("B"), QStringLiteral("bench-1"), 2);
  at(QStringLiteral("C"), QStringLiteral("bench-2"), 3);
  at(QStringLiteral("D"), QStringLiteral("bench-3"), 4);
  lot.runs.back().simulated = true;
  const auto stations = stationSummaries(lot);
  ASSERT_EQ(stations.size(), 3u);
  const std::pair<const char*, int64_t> expected[] = {{"bench-1", 1}, {"bench-2", 2}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(stations[i].first, QLatin1String(expected[i].first));
    ASSERT_EQ(stations[i].second.size(), 1u);
    EXPECT_EQ(stations[i].second.front().lot.units, expected[i].second);
  }
  EXPECT_EQ(stations[2].first, QStringLiteral("bench-3"));
  EXPECT_TRUE(stations[2].second.empty());
}

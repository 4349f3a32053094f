// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The lot report on a small lot whose figures are worked out by hand: nine
// units, thirteen runs, among them a retest that passed, an ERROR and an
// ABORTED run before a pass, a unit whose one run never finished, and an
// engineering and a simulated run that count only when asked for. Read back
// with pdftotext.
//
// Units U1..U7; first verdicts passed: U1, U4 (its ERROR is no verdict), U5
// (stopped before anything failed); last ones: U1, U2, U4, U5; U7 has no
// verdict. First failures: f_0mV for U2's first and both of U6's, gain for
// U3. f_0mV over each unit's first PASS or FAIL run: 2000 2060 2000 1990
// 2000 1940, mean 1998.333, squares about it 7283.333, sd
// sqrt(7283.333 / 5) = 38.166; gain 1.00 1.00 1.05 0.99 1.01 1.04, mean
// 1.015, sd 0.02429; six units, too few for a Cpk.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

#include "GuiApplication.h"
#include "LotReport.h"
#include "TestRecord.h"

namespace {

constexpr int64_t kStart = int64_t{1'800'000'000'000};

MeasurementRecord measurement(const char* name, const char* unit, double value, double low,
                              double high) {
  MeasurementRecord m;
  m.name = QLatin1String(name);
  m.unit = QLatin1String(unit);
  m.value = value;
  m.low = low;
  m.high = high;
  m.outcome = value >= low && value <= high ? Outcome::Pass : Outcome::Fail;
  return m;
}

// f_0mV, then gain, as the plan measures them; none for a run that
// measured nothing. Of an approved plan, on the real module.
TestRecord run(const char* serial, int minute, std::optional<Outcome> outcome,
               std::optional<double> hertz = std::nullopt,
               std::optional<double> gain = std::nullopt) {
  TestRecord lotRun;
  lotRun.serial = QLatin1String(serial);
  lotRun.plan.approved = true;
  lotRun.startedMs = kStart + int64_t{60'000} * minute;
  lotRun.outcome = outcome;
  if (hertz) {
    lotRun.measurements.push_back(measurement("f_0mV", "Hz", *hertz, 1950, 2050));
  }
  if (gain) {
    lotRun.measurements.push_back(measurement("gain", "Hz/mV", *gain, 0.97, 1.03));
  }
  return lotRun;
}

std::vector<TestRecord> smallLot() {
  std::vector<TestRecord> runs = {
      run("U2", 2, Outcome::Pass, 2010, 1.00),  // U2's retest, listed before its first run
      run("U1", 0, Outcome::Pass, 2000, 1.00),  run("U2", 1, Outcome::Fail, 2060, 1.00),
      run("U3", 3, Outcome::Fail, 2000, 1.05),  run("U4", 4, Outcome::Error),
      run("U4", 5, Outcome::Pass, 1990, 0.99),  run("U5", 6, Outcome::Aborted, 2001),
      run("U5", 7, Outcome::Pass, 2000, 1.01),  run("U6", 8, Outcome::Fail, 1940, 1.04),
      run("U6", 9, Outcome::Fail, 2055, 1.00),  run("U7", 10, std::nullopt, 2000),
      run("U8", 11, Outcome::Pass, 2000, 1.00), run("U9", 12, Outcome::Fail, 2100, 1.00),
  };
  runs[11].plan.approved = false;
  runs[12].simulated = true;
  return runs;
}

TEST(LotReportTest, EngineeringAndSimulatedRunsAreLeftOutUnlessAskedFor) {
  LotReportInput input;
  input.runs = smallLot();
  const LotSelection usual = selectLotRuns(input);
  EXPECT_EQ(usual.counted.size(), 11u);
  EXPECT_EQ(usual.leftOutEngineering, 1);
  EXPECT_EQ(usual.leftOutSimulated, 1);
  input.includeEngineering = true;
  const LotSelection engineering = selectLotRuns(input);
  EXPECT_EQ(engineering.counted.size(), 12u);
  EXPECT_EQ(engineering.leftOutSimulated, 1);
  input.includeSimulated = true;
  EXPECT_EQ(selectLotRuns(input).counted.size(), 13u);
}

QString pdfText(const LotReportInput& input) {
  QBuffer pdf;
  pdf.open(QIODevice::WriteOnly);
  QString error;
  EXPECT_TRUE(writeLotReport(input, pdf, &error)) << error.toStdString();
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), QStringLiteral("-"), QStringLiteral("-")});
  pdftotext.write(pdf.data());
  pdftotext.closeWriteChannel();
  EXPECT_TRUE(pdftotext.waitForFinished(60'000));
  return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

TEST(LotReportTest, ThePdfShowsTheYieldsTheParetoAndTheSpread) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  }
  LotReportInput input;
  input.runs = smallLot();
  input.sinceMs = kStart;
  input.untilMs = kStart + 86'400'000;
  input.planName = QStringLiteral("DULO-517 production test");
  input.issuedMs = kStart + int64_t{2} * 86'400'000;
  const QString text = pdfText(input);
  const auto shows = [&](const char* pattern) {
    return text.contains(QRegularExpression(QLatin1String(pattern)));
  };
  EXPECT_TRUE(shows("Units tested.* +7")) << text.toStdString();
  EXPECT_TRUE(shows("First-pass yield.* +42\\.9 % \\(3 of 7\\)"));
  EXPECT_TRUE(shows("Final yield.* +57\\.1 % \\(4 of 7\\)"));
  EXPECT_TRUE(shows("Units without a verdict +1: U7"));
  EXPECT_TRUE(shows("ERROR runs.* +1"));
  EXPECT_TRUE(shows("ABORTED runs.* +1"));
  EXPECT_TRUE(shows("f_0mV +3 +75\\.0 % +75\\.0 %"));
  EXPECT_TRUE(shows("gain +1 +25\\.0 % +100\\.0 %"));
  EXPECT_TRUE(shows(
      "f_0mV +Hz +6 +0 +1998\\.333 +38\\.166 +1940\\.000 +2060\\.000 +1950 +2050 +too few units"));
  EXPECT_TRUE(
      shows("gain +Hz/mV +6 +0 +1\\.01500 +0\\.02429 +0\\.99000 +1\\.05000 +0\\.97 +1\\.03 +too "
            "few units"));
  EXPECT_TRUE(shows("local time"));
  EXPECT_TRUE(shows("page 1 of 1"));
  EXPECT_FALSE(shows("This report includes"));
  EXPECT_FALSE(shows("Work order"));

  // U6 tested before the span: its two FAILs are a retest, apart.
  input.testedBefore = {QStringLiteral("U6")};
  const QString retested = pdfText(input);
  const auto retestShows = [&](const char* pattern) {
    return retested.contains(QRegularExpression(QLatin1String(pattern)));
  };
  EXPECT_TRUE(retestShows("Units tested.* +6")) << retested.toStdString();
  EXPECT_TRUE(retestShows("First-pass yield.* +50\\.0 % \\(3 of 6\\)"));
  EXPECT_TRUE(retestShows("Retests of units tested before +1"));
  EXPECT_TRUE(retestShows("U6 +FAIL"));
  EXPECT_TRUE(retestShows("f_0mV +1 +50\\.0 % +50\\.0 %"));
  input.testedBefore.clear();

  input.includeEngineering = true;
  input.includeSimulated = true;
  input.workOrder = QStringLiteral("WO-17");
  const QString everything = pdfText(input);
  EXPECT_TRUE(everything.contains(QStringLiteral("Station: any\nWork order: WO-17\n")))
      << everything.toStdString();
  EXPECT_TRUE(everything.contains(
      QStringLiteral("This report includes ENGINEERING runs (plans not approved) and SIMULATED "
                     "runs.")))
      << everything.toStdString();
  EXPECT_TRUE(everything.contains(QRegularExpression(QStringLiteral("Units tested.* +9"))));
}

// The same lot with U5..U7 under a later revision: two sections, each with
// its own name, version and SHA-256 and its own units.
TEST(LotReportTest, EachPlanRevisionHasItsOwnSection) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  }
  LotReportInput input;
  input.runs = smallLot();
  for (TestRecord& lotRun : input.runs) {
    lotRun.plan.name = QStringLiteral("production");
    const bool later = lotRun.serial >= QStringLiteral("U5");
    lotRun.plan.version = later ? QStringLiteral("1.1") : QStringLiteral("1.0");
    lotRun.plan.sha256 = later ? QStringLiteral("bbbb") : QStringLiteral("aaaa");
  }
  input.sinceMs = kStart;
  const QString text = pdfText(input);
  const auto count = [&](const char* pattern) {
    return text.count(QRegularExpression(QLatin1String(pattern)));
  };
  EXPECT_EQ(count("Plan production, version 1\\.0\\s+SHA-256 aaaa"), 1) << text.toStdString();
  EXPECT_EQ(count("Plan production, version 1\\.1\\s+SHA-256 bbbb"), 1);
  EXPECT_EQ(count("Units tested.* +4\\b"), 1);  // U1..U4
  EXPECT_EQ(count("Units tested.* +3\\b"), 1);  // U5..U7
}

}  // namespace

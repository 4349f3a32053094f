// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrequencyStatistics.h"

#include "StatisticsFormats.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

Reading withFrequency(double hertz) {
  Reading reading;
  reading.frequencyHertz = hertz;
  reading.periodMilliseconds = 1000 / hertz;
  return reading;
}

Reading timedOut() {
  Reading reading;
  reading.timedOut = true;
  return reading;
}

Reading overRange() {
  Reading reading;
  reading.overRange = true;
  reading.referenceCount = 1234;
  reading.converterCount = 7;
  return reading;
}

struct StatisticsCase {
  const char* name;
  std::vector<Reading> readings;
  int64_t count;
  int64_t timedOut;
  int64_t frequencies;
  std::optional<double> mean;
  std::optional<double> standardDeviation;
  std::optional<double> minimum;
  std::optional<double> maximum;
  std::optional<double> allanDeviation;
};

void PrintTo(const StatisticsCase& c, std::ostream* out) { *out << c.name; }

void expectFigure(std::optional<double> actual, std::optional<double> expected,
                  const char* figure) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << figure;
  if (expected) {
    EXPECT_NEAR(*actual, *expected, 1e-8) << figure;
  }
}

class FrequencyStatisticsFigures : public testing::TestWithParam<StatisticsCase> {};

TEST_P(FrequencyStatisticsFigures, MatchTheWorkedOutValues) {
  const StatisticsCase& c = GetParam();
  const FrequencyStatistics statistics = statisticsOf(c.readings);
  EXPECT_EQ(statistics.readings(), c.count);
  EXPECT_EQ(statistics.timedOut(), c.timedOut);
  EXPECT_EQ(statistics.frequencies(), c.frequencies);
  expectFigure(statistics.meanHertz(), c.mean, "mean");
  expectFigure(statistics.standardDeviationHertz(), c.standardDeviation, "standard deviation");
  expectFigure(statistics.minimumHertz(), c.minimum, "minimum");
  expectFigure(statistics.maximumHertz(), c.maximum, "maximum");
  expectFigure(statistics.allanDeviationHertz(), c.allanDeviation, "Allan deviation");
}

// Worked out by hand:
// - 2000, 2000.5, (timed out), 1999.5, 2000: deviations 0, 0.5, -0.5, 0 from the mean 2000, so
//   s = sqrt(0.5 / 3); the neighbouring pairs are (2000, 2000.5) and (1999.5, 2000), both 0.5
//   apart, so sqrt(0.25 / 2); counted across the gap it would be sqrt(1.5 / 3 / 2) = 0.5.
// - 1000, 1002, (over range), 1001: deviations -1, 1, 0, s = 1; one pair 2 apart, sqrt(4 / 2).
// - Near 1 MHz, 0.2 apart: s = sqrt(0.08 / 2) = 0.2, Allan sqrt(0.08 / 2 / 2). A plain sum of
//   squares around 3e12 would lose these to rounding.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrequencyStatisticsFigures,
    testing::Values(
        StatisticsCase{"no readings", {}, 0, 0, 0, {}, {}, {}, {}, {}},
        StatisticsCase{"only a timeout", {timedOut()}, 1, 1, 0, {}, {}, {}, {}, {}},
        StatisticsCase{
            "one frequency", {withFrequency(2000)}, 1, 0, 1, 2000.0, {}, 2000.0, 2000.0, {}},
        StatisticsCase{"timeout in the middle",
                       {withFrequency(2000), withFrequency(2000.5), timedOut(),
                        withFrequency(1999.5), withFrequency(2000)},
                       5,
                       1,
                       4,
                       2000.0,
                       0.40824829046386302,
                       1999.5,
                       2000.5,
                       0.35355339059327379},
        StatisticsCase{"over range breaks the chain",
                       {withFrequency(1000), withFrequency(1002), overRange(), withFrequency(1001)},
                       4,
                       0,
                       3,
                       1001.0,
                       1.0,
                       1000.0,
                       1002.0,
                       1.4142135623730951},
        StatisticsCase{"no neighbouring pair",
                       {withFrequency(1000), timedOut(), withFrequency(1001)},
                       3,
                       1,
                       2,
                       1000.5,
                       0.70710678118654757,
                       1000.0,
                       1001.0,
                       {}},
        StatisticsCase{
            "near 1 MHz",
            {withFrequency(1000000.0), withFrequency(1000000.2), withFrequency(1000000.4)},
            3,
            0,
            3,
            1000000.2,
            0.2,
            1000000.0,
            1000000.4,
            0.14142135623730950}));

// Under a locale whose decimal point is a comma, the text must still use a
// point: it is read by scripts.
class StatisticsText : public testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(StatisticsText, GivesEachFigureOnItsLine) {
  const FrequencyStatistics statistics =
      statisticsOf({withFrequency(2000), withFrequency(2000.5), timedOut(), withFrequency(1999.5),
                    withFrequency(2000)});
  EXPECT_EQ(statisticsText(statistics),
            "readings: 5\n"
            "timed out: 1\n"
            "over range: 0\n"
            "failed: 0\n"
            "mean: 2000.0000 Hz\n"
            "standard deviation: 0.408 Hz\n"
            "minimum: 1999.5000 Hz\n"
            "maximum: 2000.5000 Hz\n"
            "Allan deviation: 0.354 Hz at tau 0 s (0.00018 of the mean)\n"
            "reference correction: -\n");
}

Reading resolved(double hertz, double resolution) {
  Reading reading = withFrequency(hertz);
  reading.resolutionHertz = resolution;
  return reading;
}

// The readings' figures to the digits of their resolution (the mean's to
// that over the square root of their count), in kHz from 10 kHz up; the
// spreads to three significant digits, however small.
// - 1.59997, 1.6, 1.59997 at 26 uHz: mean 1.59998, deviations -1e-5, 2e-5,
//   -1e-5, so s = sqrt(6e-10 / 2) = 1.73e-5; neighbours 3e-5 apart, Allan
//   sqrt(9e-10 / 2) = 2.12e-5.
// - 999936, 1000016, 999968 at 160 Hz: mean 999973.3 to 92 Hz; deviations
//   -37.3, 42.7, -5.3, s = sqrt(3242.7 / 2) = 40.3; neighbours 80 and 48
//   apart, Allan sqrt((6400 + 2304) / 2 / 2) = 46.6.
TEST_F(StatisticsText, ShowsTheDigitsTheReadingsSupport) {
  const struct {
    std::vector<Reading> readings;
    const char* mean;
    const char* deviation;
    const char* minimum;
    const char* maximum;
    const char* allan;
  } cases[] = {{{resolved(1.59997, 26e-6), resolved(1.6, 26e-6), resolved(1.59997, 26e-6)},
                "1.59998 Hz",
                "0.0000173 Hz",
                "1.59997 Hz",
                "1.60000 Hz",
                "0.0000212 Hz"},
               {{resolved(999936, 160), resolved(1000016, 160), resolved(999968, 160)},
                "999.97 kHz",
                "40.3 Hz",
                "999.9 kHz",
                "1000.0 kHz",
                "46.6 Hz"}};
  for (const auto& c : cases) {
    const QString text = statisticsText(statisticsOf(c.readings));
    EXPECT_TRUE(text.contains(QStringLiteral("\nmean: %1\n").arg(c.mean))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nstandard deviation: %1\n").arg(c.deviation)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nminimum: %1\n").arg(c.minimum)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nmaximum: %1\n").arg(c.maximum)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nAllan deviation: %1 at").arg(c.allan)))
        << text.toStdString();
  }
}

TEST_F(StatisticsText, GivesADashForAFigureThereIsNoneOf) {
  EXPECT_EQ(statisticsText(statisticsOf({withFrequency(1500.25), overRange()})),
            "readings: 2\n"
            "timed out: 0\n"
            "over range: 1\n"
            "failed: 0\n"
            "mean: 1500.2500 Hz\n"
            "standard deviation: -\n"
            "minimum: 1500.2500 Hz\n"
            "maximum: 1500.2500 Hz\n"
            "Allan deviation: -\n"
            "reference correction: -\n");
}

Reading at(double seconds, std::optional<double> hertz, std::optional<bool> pass = {}) {
  Reading reading;
  reading.seconds = seconds;
  reading.frequencyHertz = hertz;
  reading.pass = pass;
  return reading;
}

// The tau is the time between the neighbours the deviation is taken over;
// time going back (runs joined in one log) breaks the chain as a reading
// without a frequency does.
TEST(AllanDeviation, SaysItsTauAndBreaksTheChainWhereTimeGoesBack) {
  const FrequencyStatistics statistics =
      statisticsOf({at(0, 1000), at(0.5, 1001), at(1.0, 1000), at(0.2, 5000), at(0.7, 5001)});
  // Pairs: 1000-1001, 1001-1000 (0.5 s each), 5000-5001 (0.5 s).
  EXPECT_DOUBLE_EQ(statistics.allanTauSeconds().value(), 0.5);
  EXPECT_DOUBLE_EQ(statistics.allanDeviationHertz().value(), std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(statistics.allanDeviationFractional().value(),
                   std::sqrt(0.5) / statistics.meanHertz().value());
}

// Readings 1 s apart from 0 s; nullopt times out and breaks the chain.
std::vector<Reading> secondApart(const std::vector<std::optional<double>>& hertz) {
  std::vector<Reading> readings;
  for (size_t index = 0; index < hertz.size(); ++index) {
    Reading reading = at(static_cast<double>(index), hertz[index]);
    reading.timedOut = !hertz[index];
    readings.push_back(reading);
  }
  return readings;
}

struct AllanCase {
  const char* name;
  std::vector<Reading> readings;
  // Readings averaged, tau, terms, deviation.
  std::vector<std::tuple<int64_t, double, int64_t, double>> table;
};

void PrintTo(const AllanCase& c, std::ostream* out) { *out << c.name; }

class AllanTable : public testing::TestWithParam<AllanCase> {};

TEST_P(AllanTable, MatchesTheWorkedOutDeviations) {
  const AllanCase& c = GetParam();
  const std::vector<AllanPoint> table = statisticsOf(c.readings).allanTable();
  ASSERT_EQ(table.size(), c.table.size());
  for (size_t index = 0; index < table.size(); ++index) {
    const auto& [readings, tau, terms, deviation] = c.table[index];
    EXPECT_EQ(table[index].readings, readings) << index;
    EXPECT_DOUBLE_EQ(table[index].tauSeconds, tau) << index;
    EXPECT_EQ(table[index].terms, terms) << index;
    EXPECT_NEAR(table[index].deviationHertz, deviation, 1e-9) << index;
  }
}

// Worked out by hand, each term the mean of the m readings after a point
// less the mean of the m before it, at every point with m each side:
// - 1000, 1002, 1001, 1005, 1003 at 0.5 s: m = 1, differences 2, -1, 4, -2,
//   sqrt(25 / 4 / 2); m = 2, 1003 - 1001 and 1004 - 1001.5, sqrt(10.25 / 2 / 2).
// - A step of 4 in eight readings: m = 1, one difference of 4 in 7,
//   sqrt(16 / 7 / 2); m = 2, 0, 2, 4, 2, 0, sqrt(24 / 5 / 2); m = 4, one of 4,
//   sqrt(16 / 1 / 2).
// - Two chains of four, a timeout between: m = 1, 2, -1, 4 and 4, -2, -2,
//   sqrt(45 / 6 / 2); m = 2, 2 and -1, sqrt(5 / 2 / 2); none across the gap.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllanTable,
    testing::Values(
        AllanCase{"one reading", secondApart({1000}), {}},
        AllanCase{"five readings",
                  {at(0, 1000), at(0.5, 1002), at(1, 1001), at(1.5, 1005), at(2, 1003)},
                  {{1, 0.5, 4, std::sqrt(25.0 / 4 / 2)}, {2, 1.0, 2, std::sqrt(10.25 / 2 / 2)}}},
        AllanCase{"a step",
                  secondApart({1000, 1000, 1000, 1000, 1004, 1004, 1004, 1004}),
                  {{1, 1, 7, std::sqrt(16.0 / 7 / 2)},
                   {2, 2, 5, std::sqrt(24.0 / 5 / 2)},
                   {4, 4, 1, std::sqrt(16.0 / 1 / 2)}}},
        AllanCase{"two chains",
                  secondApart({1000, 1002, 1001, 1005, std::nullopt, 1000, 1004, 1002, 1000}),
                  {{1, 1, 6, std::sqrt(45.0 / 6 / 2)}, {2, 2, 2, std::sqrt(5.0 / 2 / 2)}}}));

// The table in each format: a row a tau in text, keys by the readings
// averaged in CSV, an array in the JSON object.
TEST(AllanTableFormats, GiveEveryTauInEachFormat) {
  const FrequencyStatistics statistics =
      statisticsOf(secondApart({1000, 1000, 1000, 1000, 1004, 1004, 1004, 1004}));
  const QString text = statisticsAs(ReadingFormat::Text, statistics, true);
  EXPECT_TRUE(
      text.endsWith("Allan deviation by tau:\n"
                    "  readings  tau (s)  terms  deviation (Hz)  fractional\n"
                    "         1     1.00      7            1.07      0.0011\n"
                    "         2     2.00      5            1.55      0.0015\n"
                    "         4     4.00      1            2.83      0.0028\n"))
      << text.toStdString();
  EXPECT_FALSE(statisticsAs(ReadingFormat::Text, statistics).contains("by tau"));

  const QJsonObject object =
      QJsonDocument::fromJson(statisticsAs(ReadingFormat::Json, statistics, true).toUtf8())
          .object();
  const QJsonArray points = object["allan"].toArray();
  ASSERT_EQ(points.size(), 3);
  EXPECT_EQ(points[2].toObject()["readings"].toInt(), 4);
  EXPECT_EQ(points[2].toObject()["terms"].toInt(), 1);
  EXPECT_EQ(points[2].toObject()["deviation_hz"].toDouble(), std::sqrt(8.0));
  EXPECT_EQ(object["mean_hz"].toDouble(), 1002.0);

  const QString csv = statisticsAs(ReadingFormat::Csv, statistics, true);
  EXPECT_TRUE(csv.contains("\nallan_4_tau_s,4\nallan_4_terms,1\n")) << csv.toStdString();
}

// A reading that timed out or ran over range counts for nothing but itself,
// even when a log written by an older version gave it a frequency; one that
// timed out is no failed limit.
TEST(FrequencyStatisticsCounts, TrustNoFrequencyOfATimedOutReadingAndCountFailures) {
  Reading oldTimedOut = at(1, 2000, false);
  oldTimedOut.timedOut = true;
  Reading oldOverRange = at(2, 1.5, false);
  oldOverRange.overRange = true;
  const FrequencyStatistics statistics =
      statisticsOf({at(0, 2000, true), oldTimedOut, oldOverRange, at(3, 2100, false)});
  EXPECT_EQ(statistics.readings(), 4);
  EXPECT_EQ(statistics.timedOut(), 1);
  EXPECT_EQ(statistics.overRange(), 1);
  EXPECT_EQ(statistics.failed(), 2);
  EXPECT_EQ(statistics.frequencies(), 2);
  EXPECT_EQ(statistics.meanHertz(), 2050.0);
}

// For programs: one object on one line, and a key,value block, with the
// same keys and the numbers in full.
TEST(StatisticsForPrograms, JsonAndCsvCarryEveryFigureInFull) {
  const FrequencyStatistics statistics =
      statisticsOf({at(0, 2000.0001234567), at(0.25, 2000, false), at(0.5, std::nullopt)});
  const QString json = statisticsJson(statistics);
  EXPECT_EQ(json.count(QLatin1Char('\n')), 1);
  const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
  EXPECT_EQ(object["readings"].toInt(), 3);
  EXPECT_EQ(object["failed"].toInt(), 1);
  EXPECT_EQ(object["mean_hz"].toDouble(), statistics.meanHertz().value());
  EXPECT_EQ(object["maximum_hz"].toDouble(), 2000.0001234567);
  EXPECT_EQ(object["allan_tau_s"].toDouble(), 0.25);
  EXPECT_TRUE(object["standard_deviation_hz"].isDouble());

  const QStringList lines = statisticsCsv(statistics).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), object.size() + 1);
  EXPECT_EQ(lines[0], "key,value");
  for (qsizetype index = 1; index < lines.size(); ++index) {
    const QStringList pair = lines[index].split(',');
    ASSERT_EQ(pair.size(), 2) << lines[index].toStdString();
    const QJsonValue value = object[pair[0]];
    EXPECT_EQ(pair[1].isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(pair[1].toDouble()),
              value)
        << lines[index].toStdString();
  }
}

}  // namespace

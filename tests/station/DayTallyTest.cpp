// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DayTally.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "CoreApplication.h"
#include "SampleRecord.h"
#include "StationSettings.h"

namespace {

constexpr int64_t kMinute = int64_t{60} * 1000;

TestRecord run(const QString& serial, int64_t minute, std::optional<Outcome> outcome) {
  TestRecord record;
  record.serial = serial;
  record.startedMs = minute * kMinute;
  record.outcome = outcome;
  return record;
}

TallySpan fromTheStart(const QSet<QString>& testedBefore) {
  return {QDateTime::fromMSecsSinceEpoch(0), testedBefore};
}

MeasurementRecord failed(const QString& name) {
  MeasurementRecord measurement;
  measurement.name = name;
  measurement.outcome = Outcome::Fail;
  return measurement;
}

QDateTime at(int day, const char* time) {
  return QDateTime(QDate(2026, 11, 18).addDays(day), QTime::fromString(QLatin1String(time)));
}

}  // namespace

// Counted by unit, as the lot report counts: A failed then passed, B passed,
// D's bench failed, F never finished; R was tested before today. The last
// runs show every kind, newest first as given.
TEST(DayTallyTest, CountsTheDaysUnitsAsTheLotReportDoes) {
  const std::vector<TestRecord> runs{
      run("R", 7, Outcome::Pass),  run("A", 6, Outcome::Pass), run("F", 5, std::nullopt),
      run("D", 4, Outcome::Error), run("B", 3, Outcome::Pass), run("A", 2, Outcome::Fail),
  };
  const DayTally tally = tallyOf(runs, fromTheStart({QStringLiteral("R")}), std::nullopt, 4);
  EXPECT_EQ(tally.day.lot.units, 4);  // A, B, D, F
  ASSERT_EQ(tally.last.size(), 4U);
  EXPECT_EQ(tally.last[0].serial, QStringLiteral("R"));
  EXPECT_EQ(tally.last[3].serial, QStringLiteral("D"));
  EXPECT_EQ(tallyText(tally, nullptr),
            QStringLiteral("Today: units 4, first pass 25.0 %, final 50.0 %\n"
                           "2 without a verdict, retests of earlier units 1\n"
                           "mean cycle 60.0 s"));
}

TEST(DayTallyTest, NoYieldBeforeAUnitIsTested) {
  const DayTally tally =
      tallyOf({run("R", 1, Outcome::Pass)}, fromTheStart({QStringLiteral("R")}), std::nullopt, 8);
  EXPECT_EQ(tally.day.lot.units, 0);
  EXPECT_EQ(tallyText(tally, nullptr),
            QStringLiteral("Today: no unit yet\nretests of earlier units 1\nmean cycle -"));
}

// The three measurements that failed first most often, in the plan's words
// where it has them; a sweep's values by its title and their own part.
TEST(DayTallyTest, NamesTheTopFailuresInThePlansWords) {
  TestPlan plan;
  for (const auto& [kind, name, title] :
       {std::tuple(StepKind::Measure, "f_0mV", ""),
        std::tuple(StepKind::Sweep, "transfer", "Converter transfer"),
        std::tuple(StepKind::Measure, "level", "Output level")}) {
    PlanStep step;
    step.kind = kind;
    step.name = QLatin1String(name);
    step.title = QLatin1String(title);
    plan.steps.push_back(step);
  }
  const struct {
    const char* serial;
    const char* measurement;
  } failures[] = {{"A", "level"},         {"B", "f_0mV"},         {"C", "f_0mV"}, {"D", "f_0mV"},
                  {"E", "transfer.gain"}, {"F", "transfer.gain"}, {"H", "zz"}};
  std::vector<TestRecord> runs;
  for (const auto& f : failures) {
    runs.push_back(run(QLatin1String(f.serial), 0, Outcome::Fail));
    runs.back().measurements = {failed(QLatin1String(f.measurement))};
  }
  const QString text = tallyText(tallyOf(runs, fromTheStart({}), std::nullopt, 0), &plan);
  EXPECT_TRUE(text.endsWith(
      QStringLiteral("\nfailed first: f_0mV 3, Converter transfer (gain) 2, Output level 1")))
      << text.toStdString();
}

// The current shift began at the latest start not after now; before
// today's first start, at yesterday's last. The tally turns over at the
// next start, or at midnight.
TEST(DayTallyTest, TheShiftBeganAtTheLatestStartNotAfterNow) {
  const QList<QTime> three{QTime(6, 0), QTime(14, 0), QTime(22, 0)};
  const struct {
    QList<QTime> starts;
    QDateTime now;
    QDateTime start;
    QDateTime next;
  } cases[] = {
      {{}, at(0, "10:00"), at(0, "00:00"), at(1, "00:00")},
      {three, at(0, "13:59"), at(0, "06:00"), at(0, "14:00")},
      {three, at(0, "14:00"), at(0, "14:00"), at(0, "22:00")},
      {three, at(0, "23:30"), at(0, "22:00"), at(1, "00:00")},
      {three, at(0, "03:00"), at(-1, "22:00"), at(0, "06:00")},
      {{QTime(6, 0)}, at(0, "05:59"), at(-1, "06:00"), at(0, "06:00")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shiftStart(c.starts, c.now), c.start) << c.now.toString().toStdString();
    EXPECT_EQ(nextTallyChange(c.starts, c.now), c.next) << c.now.toString().toStdString();
  }
}

// ShiftStarts as a line lead types it, in any order; a list with a time
// that is none is told whole, and one shift a day taken.
TEST(DayTallyTest, ShiftStartsAreReadOrToldAndTheDayTaken) {
  const struct {
    const char* value;
    QList<QTime> starts;
    bool told;
  } cases[] = {
      {"06:00, 14:00,22:00", {QTime(6, 0), QTime(14, 0), QTime(22, 0)}, false},
      {"22:00,6:00,06:00", {QTime(6, 0), QTime(22, 0)}, false},
      {"", {}, false},
      {"06:00,25:00", {}, true},
      {"06:00,", {}, true},
      {"6h", {}, true},
  };
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("station.ini"));
  for (const auto& c : cases) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("[Station]\nShiftStarts=") + c.value + "\n");
    file.close();
    const StationSettingsRead read = readStationSettings(path);
    EXPECT_EQ(read.settings.shiftStarts, c.starts) << c.value;
    EXPECT_EQ(read.message.contains(QStringLiteral("ShiftStarts \"%1\" is not a list of times")
                                        .arg(QLatin1String(c.value))),
              c.told)
        << read.message.toStdString();
  }
}

// Read from a store at one station: a unit tested before the shift began
// is in the day but not the shift; over midnight, the night shift keeps
// its units from before midnight while the day counts them as retests.
TEST(DayTallyTest, TheShiftAndTheDayEachCountTheirOwnUnits) {
  struct Run {
    const char* serial;
    QDateTime started;
    bool fails;
    const char* station;
  };
  struct Figures {
    int64_t units, firstPass, finalPass;
    size_t retests;
  };
  const QList<QTime> starts{QTime(6, 0), QTime(14, 0), QTime(22, 0)};
  const struct {
    const char* name;
    QDateTime now;
    std::vector<Run> runs;
    QDateTime shiftFrom;
    Figures shift, day;
  } cases[] = {
      {"day shift",
       at(0, "10:00"),
       {{"OLD", at(-3, "12:00"), false, "bench-1"},
        {"OLD", at(0, "06:30"), true, "bench-1"},
        {"M", at(0, "05:00"), false, "bench-1"},
        {"M2", at(0, "07:00"), true, "bench-1"},
        {"M2", at(0, "07:10"), false, "bench-1"},
        {"X", at(0, "08:00"), false, "bench-2"}},
       at(0, "06:00"),
       {1, 0, 1, 1},
       {2, 1, 2, 1}},
      {"night shift",
       at(0, "02:00"),
       {{"OLD", at(-3, "12:00"), false, "bench-1"},
        {"E", at(-1, "21:00"), false, "bench-1"},
        {"E", at(-1, "23:00"), true, "bench-1"},
        {"N1", at(-1, "22:30"), true, "bench-1"},
        {"N1", at(0, "00:30"), false, "bench-1"},
        {"N2", at(0, "01:00"), false, "bench-1"}},
       at(-1, "22:00"),
       {2, 1, 2, 1},
       {1, 1, 1, 1}},
  };
  QTemporaryDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DatabaseAddress address;
    address.sqlitePath = folder.filePath(QLatin1String(c.name) + QStringLiteral(".sqlite"));
    QString error;
    const auto store = ResultsStore::open(address, &error);
    ASSERT_TRUE(store) << error.toStdString();
    for (const Run& r : c.runs) {
      TestRecord record = sample::record(QLatin1String(r.serial), sample::newRunId(),
                                         r.started.toMSecsSinceEpoch(), r.fails ? 500 : 0);
      record.station = QLatin1String(r.station);
      ASSERT_TRUE(store->saveRun(record)) << store->lastError().toStdString();
    }
    const auto tally = readDayTally(*store, QStringLiteral("bench-1"), starts, c.now, 8);
    ASSERT_TRUE(tally) << store->lastError().toStdString();
    ASSERT_TRUE(tally->shift);
    EXPECT_EQ(tally->shift->since, c.shiftFrom);
    for (const auto& [figures, lot] :
         {std::pair(c.shift, tally->shift->lot), std::pair(c.day, tally->day.lot)}) {
      EXPECT_EQ(lot.units, figures.units);
      EXPECT_EQ(lot.firstPassUnits, figures.firstPass);
      EXPECT_EQ(lot.finalPassUnits, figures.finalPass);
      EXPECT_EQ(lot.retests.size(), figures.retests);
    }
  }
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// dulo517ctl-sim's commands on the results store, run as a script runs them,
// on a store the test fills: the listing and its filters, a run shown whole,
// the export, the certificate, the approval of a plan, a store the user may
// only read, and the stores and arguments it must refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "CoreApplication.h"
#include "ProcessRun.h"
#include "ResultsStore.h"
#include "SampleRecord.h"

namespace {

// Fills a SQLite store with three sample runs, then drives the command-line executable as a child
// process and checks its exit status, output and error text. The fixture saves the runs through
// the store's own class and keeps their ids, and the tests pick a run by its place in that list.
// The child finds the store through its environment, so the file on disk is all that the two sides
// share. In these cases status 0 means done, 1 means a listing or export that found no run, and 2
// a refusal. Tests that go on writing to the store rely on the order of their commands.
constexpr int64_t kDay = int64_t{24} * 3600 * 1000;
// Noon, local time, so that a day's filter around it does not depend on the
// time zone.
const int64_t kStart = QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch();

// GoogleTest builds a new fixture for each test, so a test may add runs, approve plans or spoil
// the schema version without the next one seeing it.
class StoreCommandsTest : public testing::Test {
 protected:
  // The store is held by a local that closes it on return, before a child process opens the same
  // file. A failed assertion here ends the setup, and GoogleTest then skips the test's body.
  void SetUp() override {
    m_path = m_folder.filePath(QStringLiteral("results.sqlite"));
    DatabaseAddress address;
    address.sqlitePath = m_path;
    QString error;
    auto store = ResultsStore::open(address, &error);
    ASSERT_NE(store, nullptr) << error.toStdString();
    // S1 passed, then failed on the next day, under work order WO-A; S2
    // passed on the third under WO-B.
    const struct {
      const char* serial;
      int64_t day;
      double shift;
      const char* workOrder;
    } runs[] = {{"S1", 0, 0, "WO-A"}, {"S1", 1, 500, "WO-A"}, {"S2", 2, 0, "WO-B"}};
    for (const auto& run : runs) {
      // The days are 24 hours apart from noon, so a clock change of an hour would still leave each
      // run on its own date. The shift of 500 is what fails the second run: its f_0mV reads 2500.5
      // Hz against limits of 1900 to 2100.
      TestRecord record = sample::record(QLatin1String(run.serial), sample::newRunId(),
                                         kStart + run.day * kDay, run.shift);
      record.workOrder = QLatin1String(run.workOrder);
      ASSERT_TRUE(store->saveRun(record));
      // Tests address runs by this order: 0 is S1 passed, 1 is S1 failed, 2 is S2 passed. Adding
      // or moving a sample run changes what those indexes mean.
      m_runIds.push_back(record.runId);
    }
  }

  // Runs the executable to its end with the given arguments. The store comes from the environment,
  // so a test's arguments hold just what it checks, and a --database argument can still name
  // another store. The data and state folders and the working folder all lie in the temporary
  // folder, so a relative output name such as unit.txt would land there too.
  ProcessRun ctl(const QStringList& arguments) const {
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(QStringLiteral("DULO517_DATABASE"), QStringLiteral("sqlite:") + m_path);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"),
                       m_folder.filePath(QStringLiteral("state")));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_folder.path());
    process.start(QStringLiteral(DULO517CTL_SIM_EXECUTABLE), arguments);
    return finishProcess(process);
  }

  // Blank lines are dropped, so the newline that ends the output adds no entry and the size is the
  // number of lines with text. Empty output gives an empty list, on which at(0) must not be
  // called.
  static QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  // Deletes the store and whatever the commands wrote below it when the fixture is destroyed.
  QTemporaryDir m_folder;
  QString m_path;
  std::vector<QString> m_runIds;
};

// The local date of a sample day as the command line takes it: day(0) is 2026-03-10 and day(1) is
// 2026-03-11.
QString day(int64_t offset) {
  return QDateTime::fromMSecsSinceEpoch(kStart + offset * kDay).date().toString(Qt::ISODate);
}

// Lists as CSV under each filter and compares the serials in order, so a wrong sort fails as
// surely as a wrong selection.
TEST_F(StoreCommandsTest, TheListingTakesItsFilters) {
  struct Case {
    QStringList arguments;
    int status;
    // The serials listed, newest first.
    QString serials;
  };
  // The cases fix the edges of the filters. Both ends of a span include their whole day: --since
  // and --until day(1) together still find the noon run of that day. With T13:00 added, that same
  // run is an hour too early and S2 alone remains. Spaces after a serial are ignored, an outcome
  // may be in either case, and filters combine, so WO-B with S1 finds nothing. No match is status
  // 1, while a control character in a work order is refused with 2.
  const Case cases[] = {
      {{}, 0, "S2 S1 S1"},
      {{"--serial", "S1"}, 0, "S1 S1"},
      {{"--serial", "S1  "}, 0, "S1 S1"},
      {{"--outcome", "FAIL"}, 0, "S1"},
      {{"--outcome", "pass", "--plan", "DULO-517 final test"}, 0, "S2 S1"},
      {{"--since", day(1)}, 0, "S2 S1"},
      {{"--until", day(1)}, 0, "S1 S1"},
      {{"--since", day(1), "--until", day(1)}, 0, "S1"},
      {{"--since", day(1) + "T13:00"}, 0, "S2"},
      {{"--serial", "S3"}, 1, ""},
      {{"--plan", "another plan"}, 1, ""},
      {{"--work-order", "WO-A"}, 0, "S1 S1"},
      {{"--work-order", "WO-B", "--serial", "S1"}, 1, ""},
      {{"--work-order", "WO-A\x1b[2J"}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    const ProcessRun run = ctl(QStringList{"results", "--format", "csv"} + c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    QStringList serials;
    // The first line is the CSV header. When nothing was printed, mid(1) is empty as well and the
    // loop leaves the serials empty, as the cases with status 1 and 2 expect.
    for (const QString& line : lines(run.out).mid(1)) {
      // Fields count from 0, so this is the second column, the serial.
      serials << line.section(QLatin1Char(','), 1, 1);
    }
    EXPECT_EQ(serials.join(QLatin1Char(' ')), c.serials);
    // Checked both ways: success must keep the error stream silent, and a listing without a match
    // or a refusal must say something there.
    EXPECT_EQ(run.err.isEmpty(), c.status == 0) << run.err.toStdString();
  }
}

// Text output carries a heading and JSON does not, which is why the expected sizes differ by one
// for the same three runs.
TEST_F(StoreCommandsTest, EachListingFormatHasOneLineARun) {
  const ProcessRun text = ctl({"results"});
  ASSERT_EQ(text.status, 0);
  EXPECT_EQ(lines(text.out).size(), 4);
  EXPECT_TRUE(lines(text.out).at(1).contains(m_runIds[2]));
  const ProcessRun json = ctl({"results", "--format", "json"});
  ASSERT_EQ(json.status, 0);
  const QStringList objects = lines(json.out);
  ASSERT_EQ(objects.size(), 3);
  // Newest first puts the runs in the order 2, 1, 0, so the middle object is the failed run.
  const QJsonObject failed = QJsonDocument::fromJson(objects.at(1).toUtf8()).object();
  EXPECT_EQ(failed.value(QStringLiteral("run_id")).toString(), m_runIds[1]);
  EXPECT_EQ(failed.value(QStringLiteral("outcome")).toString(), QStringLiteral("FAIL"));
  EXPECT_EQ(failed.value(QStringLiteral("engineering")).toBool(), true);
}

// Asks for the failed run by the first eight characters of its id, then checks the JSON record and
// the text page against the values the sample record is known to hold.
TEST_F(StoreCommandsTest, ARunIsShownWholeByAStartOfItsId) {
  const ProcessRun json = ctl({"results", "show", m_runIds[1].left(8), "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err.toStdString();
  const QJsonObject record = QJsonDocument::fromJson(json.out.toUtf8()).object();
  EXPECT_EQ(record.value(QStringLiteral("run_id")).toString(), m_runIds[1]);
  EXPECT_EQ(record.value(QStringLiteral("status")).toString(), QStringLiteral("COMPLETED"));
  EXPECT_EQ(record.value(QStringLiteral("verdict")).toString(), QStringLiteral("FAIL"));
  // Counts both runs of S1, the passed one included, though just one of them is shown.
  EXPECT_EQ(record.value(QStringLiteral("runs_of_serial")).toInt(), 2);
  EXPECT_EQ(record.value(QStringLiteral("measurements")).toArray().size(),
            sample::kMeasurementCount);
  // Steps count from 1, as plan check counts them; each reading is there.
  EXPECT_EQ(record["steps"][0]["index"].toInt(), 1);
  // The place in the array and the step are separate numbers: the measurement at index 2 was taken
  // by step 7.
  const QJsonValue f0 = record["measurements"][2];
  EXPECT_EQ(f0["name"].toString(), QStringLiteral("f_0mV"));
  EXPECT_EQ(f0["step"].toInt(), 7);
  const QJsonArray readings = f0["raw_readings"].toArray();
  ASSERT_EQ(readings.size(), 6);
  EXPECT_EQ(readings[0]["reference_count"].toInt(), 5500);
  EXPECT_EQ(readings[0]["converter_count"].toInt(), 137);
  EXPECT_EQ(readings[0]["gate_ms"].toInt(), 55);
  // Worked from the counts: 5500 reference counts of 10 us are the 55 ms gate, and 137 converter
  // counts in 0.055 s are 2490.9 Hz.
  EXPECT_NEAR(readings[0]["hz"].toDouble(), 2490.9, 0.1);
  // A reading that timed out has no frequency. It must be null, since a zero could be taken for a
  // measured value, and it stays in the list with its fault.
  EXPECT_TRUE(readings[5]["hz"].isNull());
  EXPECT_EQ(readings[5]["fault"].toString(), QStringLiteral("timed out"));
  EXPECT_EQ(record["sweeps"][0]["step"].toInt(), 8);
  EXPECT_EQ(record["sweeps"][0]["points"][8]["raw_readings"].toArray().size(), 3);

  const ProcessRun text = ctl({"results", "show", m_runIds[1]});
  ASSERT_EQ(text.status, 0);
  EXPECT_TRUE(text.out.contains(QStringLiteral("S1 (2 runs of this serial)")));
  // The text page prints three decimals, 2500.500, where the export writes the same value as
  // 2500.5.
  EXPECT_TRUE(text.out.contains(
      QRegularExpression(QStringLiteral("FAIL +f_0mV +2500.500 Hz +1900 to 2100"))));
  // The dot does not match a newline here, so the group in the middle steps over whole lines. The
  // pattern asks for step 1 and, somewhere below it, step 7, whatever steps stand between.
  EXPECT_TRUE(text.out.contains(QRegularExpression(QStringLiteral(
      "\n +1 PASS +reset +90 ms\n(.*\n)* +7 FAIL +measure f_0mV +90 ms, 6 readings kept\n"))))
      << text.out.toStdString();

  // Naming a run that the store does not hold is a refusal with status 2, unlike a filter that
  // matches nothing, which is status 1.
  const ProcessRun unknown = ctl({"results", "show", "ffffffff"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.contains(QStringLiteral("no run ffffffff"))) << unknown.err.toStdString();
}

// Exports all three runs and checks the shape of the table first, then whole lines of the failed
// run.
TEST_F(StoreCommandsTest, TheExportHasALineAMeasurement) {
  const ProcessRun run = ctl({"results", "export", "--format", "csv"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QStringList rows = lines(run.out);
  // One header, then for each of the three runs a line for each measurement and one for each sweep
  // point.
  ASSERT_EQ(rows.size(), 1 + 3 * (sample::kMeasurementCount + sample::kSweepPoints));
  // Splitting at each comma is enough because no field of the sample runs holds one. A sample name
  // with a comma would need a real CSV reader here.
  const qsizetype columns = rows.first().split(QLatin1Char(',')).size();
  for (const QString& row : rows) {
    EXPECT_EQ(row.split(QLatin1Char(',')).size(), columns) << row.toStdString();
  }
  // The pattern is anchored at both ends, so the number of empty fields counts: a column added or
  // moved after the outcome breaks it. The loose part covers the fields between the serial and the
  // outcome.
  EXPECT_TRUE(rows.contains(QRegularExpression(
      QStringLiteral("^%1,S1,.*,FAIL,yes,yes,7,f_0mV,2500.5,Hz,1900,2100,,5,0.25,FAIL,,,,no,simple,"
                     "2048,,WO-A$")
          .arg(m_runIds[1]))));
  // A sweep's points follow its values, each a line of its own.
  const QStringList failed = rows.filter(m_runIds[1]);
  ASSERT_EQ(failed.size(), sample::kMeasurementCount + sample::kSweepPoints);
  // The last measurement line stands directly before the first sweep point, so this index and the
  // next one check the border between the two groups.
  EXPECT_TRUE(failed.at(sample::kMeasurementCount - 1).contains(",transfer.monotonic,"));
  // A point has no limits or verdict of its own, hence the run of empty fields after its unit. The
  // FAIL before them belongs to the run.
  EXPECT_TRUE(
      failed.at(sample::kMeasurementCount)
          .endsWith(",FAIL,yes,yes,8,transfer.point_1,600.5,Hz,,,,,,,,,,,simple,48,-2000,WO-A"))
      << failed.at(sample::kMeasurementCount).toStdString();
  EXPECT_TRUE(failed.last().contains(",8,transfer.point_9,")) << failed.last().toStdString();
  // An export with no run to write is status 1, as in the listing. A format that the listing takes
  // but the export does not is an argument error, status 2.
  EXPECT_EQ(ctl({"results", "export", "--serial", "S9"}).status, 1);
  EXPECT_EQ(ctl({"results", "export", "--format", "json"}).status, 2);
}

// Names as an older program may have kept them: shown whole, escaped for a
// terminal, and never taken for a formula by a spreadsheet.
TEST_F(StoreCommandsTest, NamesFromTheStoreAreShownSafely) {
  DatabaseAddress address;
  address.sqlitePath = m_path;
  QString error;
  auto store = ResultsStore::open(address, &error);
  ASSERT_NE(store, nullptr) << error.toStdString();
  // A shift that makes the frequencies negative: numbers, not formulas.
  TestRecord formula =
      sample::record(QStringLiteral("=1+2"), sample::newRunId(), kStart + 3 * kDay, -3000);
  // A leading @ starts a formula in spreadsheets just as = does, so the operator's name tests a
  // second character.
  formula.operatorName = QStringLiteral("@SUM(1)");
  // Holds an escape sequence that would clear a terminal if it were printed raw.
  formula.station = QStringLiteral("\x1b[2Jbench");
  TestRecord percent =
      sample::record(QStringLiteral("SN-%2-%1"), sample::newRunId(), kStart + 4 * kDay);
  // Another plan: the store keeps a plan's name once for its hash.
  percent.plan.name = QStringLiteral("plan ") + QChar(0x202E) + QStringLiteral("SSAP");
  percent.plan.sha256 = QString(64, QLatin1Char('a'));
  ASSERT_TRUE(store->saveRun(formula));
  ASSERT_TRUE(store->saveRun(percent));
  // Closes the test's own connection, so the commands below open a store that nothing else holds.
  store.reset();

  // The filter takes the serial as it is stored. The apostrophe belongs to the output and is not
  // part of what a user must type.
  const ProcessRun exported = ctl({"results", "export", "--serial", "=1+2"});
  ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
  const QStringList row =
      lines(exported.out).filter(QStringLiteral(",f_500mV,")).at(0).split(QLatin1Char(','));
  // The apostrophe in front makes a spreadsheet take the field as text.
  EXPECT_EQ(row.at(1), QStringLiteral("'=1+2"));
  EXPECT_EQ(row.at(5), formula.plan.sha256);
  EXPECT_EQ(row.at(6), QStringLiteral("\\x1B[2Jbench"));
  EXPECT_EQ(row.at(7), QStringLiteral("'@SUM(1)"));
  // A minus sign can begin a formula too, but a measured number must stay bare or a spreadsheet
  // could not calculate with it.
  EXPECT_EQ(row.at(14), QStringLiteral("-525"));
  const ProcessRun listed = ctl({"results", "--format", "csv", "--serial", "=1+2"});
  EXPECT_EQ(lines(listed.out).at(1).section(QLatin1Char(','), 1, 1), QStringLiteral("'=1+2"));
  EXPECT_EQ(lines(listed.out).at(1).section(QLatin1Char(','), 7, 7), QStringLiteral("'@SUM(1)"));

  const ProcessRun shown = ctl({"results", "show", percent.runId});
  ASSERT_EQ(shown.status, 0) << shown.err.toStdString();
  // The serial holds the marks that QString::arg replaces. If it were inserted and the result
  // passed to another arg call, the marks would be filled in, so finding them unchanged shows that
  // this did not happen.
  EXPECT_TRUE(shown.out.contains(QStringLiteral("SN-%2-%1 (1 run of this serial)")))
      << shown.out.toStdString();
  // U+202E turns the direction of the text after it, which would show the plan's name as another
  // one. It must appear as a visible escape.
  EXPECT_TRUE(shown.out.contains(QStringLiteral("plan \\u{202E}SSAP, version 1")))
      << shown.out.toStdString();
  const ProcessRun text = ctl({"results"});
  EXPECT_TRUE(text.out.contains(QStringLiteral("\\x1B[2Jbench"))) << text.out.toStdString();
  // Looks at the whole output of each command, so a raw character in a column not checked above
  // fails too.
  for (const ProcessRun& run : {exported, listed, shown, text}) {
    EXPECT_FALSE(run.out.contains(QChar(0x1B)) || run.out.contains(QChar(0x202E)))
        << run.out.toStdString();
  }
  // JSON keeps the name whole for a reader, in escapes a terminal shows.
  const ProcessRun json = ctl({"results", "--format", "json", "--serial", "SN-%2-%1"});
  // The raw character must be absent from the JSON text, yet parsing gives it back: the escape
  // changes the writing and not the value.
  EXPECT_FALSE(json.out.contains(QChar(0x202E)));
  EXPECT_EQ(QJsonDocument::fromJson(json.out.toUtf8()).object().value("plan").toString(),
            percent.plan.name);
}

// Writes a certificate, tries to write another run's over it, and then compares the first file
// byte by byte with what it held before.
TEST_F(StoreCommandsTest, ACertificateIsWrittenOnceAndNeverOverAFile) {
  const QString pdf = m_folder.filePath(QStringLiteral("unit.pdf"));
  const ProcessRun run = ctl({"report", m_runIds[0], "--output", pdf});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral(" issue 1 of run ") + m_runIds[0]))
      << run.out.toStdString();
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Kept for the comparison at the end, after the refused and the later commands have run.
  const QByteArray written = file.readAll();
  file.close();
  EXPECT_TRUE(written.startsWith("%PDF-"));

  // Uses a different run on purpose: the file's existence alone must stop the command, whichever
  // run it is for.
  const ProcessRun again = ctl({"report", m_runIds[1], "--output", pdf});
  EXPECT_EQ(again.status, 2);
  EXPECT_TRUE(again.err.contains(QStringLiteral("exists already")));
  // The next issue of the first run, by a name given.
  const ProcessRun second = ctl({"report", m_runIds[0], "--by", "Q. Engineer", "--output",
                                 m_folder.filePath(QStringLiteral("unit-2.pdf"))});
  // Issues are numbered by run and not by file, so a second certificate of the same run under a
  // new name is issue 2.
  EXPECT_EQ(second.status, 0) << second.err.toStdString();
  EXPECT_TRUE(second.out.contains(QStringLiteral(" issue 2 of run ") + m_runIds[0]))
      << second.out.toStdString();
  // An empty name is refused and not treated as if --by had been left out, which is allowed.
  EXPECT_EQ(ctl({"report", m_runIds[0], "--by", "", "--output",
                 m_folder.filePath(QStringLiteral("unit-3.pdf"))})
                .status,
            2);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), written);
  // Nothing is left beside them.
  EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden).filter(".pdf").size(), 2);

  // An output name must end as a PDF, must be given at all, and must lie in a folder that exists;
  // the command does not make one.
  EXPECT_EQ(ctl({"report", m_runIds[0], "--output", "unit.txt"}).status, 2);
  EXPECT_EQ(ctl({"report", m_runIds[0]}).status, 2);
  EXPECT_EQ(ctl({"report", m_runIds[0], "--output",
                 m_folder.filePath(QStringLiteral("no-such-folder/unit.pdf"))})
                .status,
            2);
}

// Without a run id, report makes a lot report over a span. Units are distinct serials and attempts
// are runs, so S1 tested twice is 1 unit and 2 attempts.
TEST_F(StoreCommandsTest, ALotReportCountsTheUnitsOfItsSpan) {
  const QString pdf = m_folder.filePath(QStringLiteral("lot.pdf"));
  // The sample runs are engineering runs on the simulated module.
  const ProcessRun none = ctl({"report", "--since", day(0), "--output", pdf});
  // A lot of nothing is still a report: status 0 with zeros, where the listing would give status
  // 1.
  ASSERT_EQ(none.status, 0) << none.err.toStdString();
  EXPECT_EQ(none.out, pdf + QStringLiteral(": lot report, units tested 0, attempts 0\n"));
  const QString all = m_folder.filePath(QStringLiteral("all.pdf"));
  // The end of the span leaves out S2 on day 2, and both kinds must be included because each
  // sample run is engineering and simulated at once.
  const ProcessRun counted =
      ctl({"report", "--since", day(0), "--until", day(1), "--station", "bench-1", "--include",
           "engineering,simulated", "--output", all});
  ASSERT_EQ(counted.status, 0) << counted.err.toStdString();
  EXPECT_EQ(counted.out, all + QStringLiteral(": lot report, units tested 1, attempts 2\n"));
  EXPECT_EQ(ctl({"report", "--since", day(0), "--station", "bench-1", "--include", "engineering",
                 "--include", "everything", "--output", m_folder.filePath("x.pdf")})
                .status,
            2);
  // The two forms of report do not mix: a run id refuses a filter such as --until, and below a lot
  // report refuses --by.
  EXPECT_EQ(ctl({"report", m_runIds[0], "--until", day(1), "--output", m_folder.filePath("y.pdf")})
                .status,
            2);
  EXPECT_EQ(ctl({"report", "--since", day(0), "--by", "Q. Engineer", "--output",
                 m_folder.filePath("z.pdf")})
                .status,
            2);
}

// A lot's figures and report take the work order as they take a station; a
// run's certificate takes no filter.
TEST_F(StoreCommandsTest, TheSummaryAndTheLotReportTakeAWorkOrder) {
  // Shared by the summary and the report, so both look at the same span and kinds and must give
  // the same figures.
  const QStringList lot = {"--since", day(0), "--include", "engineering,simulated"};
  struct Case {
    const char* workOrder;
    int units;
    int attempts;
  };
  // WO-A holds both runs of S1, giving 1 unit and 2 attempts; WO-B holds S2 once. WO-C is unknown
  // and still succeeds with zeros.
  for (const Case& c : {Case{"WO-A", 1, 2}, Case{"WO-B", 1, 1}, Case{"WO-C", 0, 0}}) {
    SCOPED_TRACE(c.workOrder);
    const ProcessRun summary = ctl(
        QStringList{"results", "summary", "--format", "json", "--work-order", c.workOrder} + lot);
    ASSERT_EQ(summary.status, 0) << summary.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(summary.out.toUtf8()).object();
    EXPECT_EQ(json.value(QStringLiteral("work_order")).toString(), QLatin1String(c.workOrder));
    int units = 0;
    int attempts = 0;
    // The summary is split by plan revision, so the totals are added up here. For WO-C the sums
    // stay 0 whether the list is empty or holds zeros.
    for (const auto& revision : json.value(QStringLiteral("revisions")).toArray()) {
      units += revision.toObject().value(QStringLiteral("units")).toInt();
      attempts += revision.toObject().value(QStringLiteral("attempts")).toInt();
    }
    EXPECT_EQ(units, c.units);
    EXPECT_EQ(attempts, c.attempts);
    const QString pdf = m_folder.filePath(QLatin1String(c.workOrder) + QStringLiteral(".pdf"));
    const ProcessRun report =
        ctl(QStringList{"report", "--output", pdf, "--work-order", c.workOrder} + lot);
    ASSERT_EQ(report.status, 0) << report.err.toStdString();
    EXPECT_EQ(report.out, pdf + QStringLiteral(": lot report, units tested %1, attempts %2\n")
                                    .arg(c.units)
                                    .arg(c.attempts));
  }
  const ProcessRun text = ctl(QStringList{"results", "summary", "--work-order", "WO-A"} + lot);
  EXPECT_TRUE(text.out.contains(QStringLiteral("\nwork order WO-A\n"))) << text.out.toStdString();
  // A work order of spaces alone counts as empty and is refused, so it cannot silently widen the
  // lot to all work orders.
  const ProcessRun refused = ctl({"results", "summary", "--since", day(0), "--work-order", " "});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(refused.err.contains(QStringLiteral("--work-order is empty")))
      << refused.err.toStdString();
  EXPECT_EQ(
      ctl({"report", m_runIds[0], "--work-order", "WO-A", "--output", m_folder.filePath("one.pdf")})
          .status,
      2);
}

// An auditor's or an archive's copy: the store alone, which the user may
// only read, in a folder the user may not write. Root, who may write
// anything, reads it as the user nobody.
// A name and version are bound to one text; a revoked approval makes the
// plan's next runs engineering runs, and the listing shows both.
TEST_F(StoreCommandsTest, APlanRevisionIsApprovedUnderANewVersionAndAnApprovalRevoked) {
  // A small plan that can be approved: it has the serial pattern that approval asks for, and the
  // pattern accepts the serial S-3 used below.
  const QByteArray text =
      "name = \"P=1\"\nversion = \"1\"\nserial_pattern = \"[A-Z0-9-]+\"\n[[step]]\n"
      "kind = \"control_byte\"\nname = \"c\"\nexpect = [40]\n";
  // Writes a plan and returns its path. The file is closed when the lambda returns, so its bytes
  // are on disk before a command reads them. EXPECT is used because a fatal ASSERT needs a
  // function that returns void.
  const auto planFile = [&](const char* name, const QByteArray& bytes) {
    QFile file(m_folder.filePath(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return file.fileName();
  };
  const QString plan = planFile("plan.toml", text);
  // A comment changes no limit, but it changes the bytes and so the hash, while name and version
  // stay the same. Approval goes by the text.
  const QString loosened = planFile("loosened.toml", text + "# limits loosened\n");
  const QString by = QStringLiteral("Q. Engineer");
  // Ends with the option itself, so each step appends the reason as the next argument.
  const QString revoke[] = {"plan", "revoke", "P=1", "1", "--by", by, "--reason"};
  // The steps form one history and must run in this order. The second approval keeps the first
  // approver, a changed text is refused, and after the revocation neither a second revocation nor
  // a new approval of version 1 is taken. The test run comes last but one, when the plan is no
  // longer approved, so it still succeeds but as an engineering run.
  const struct {
    QStringList arguments;
    int status;
    const char* says;
  } steps[] = {
      {{"plan", "approve", plan, "--by", by}, 0, "approved by Q. Engineer"},
      {{"plan", "approve", plan, "--by", "Someone Else"}, 0, "approved already by Q. Engineer"},
      {{"plan", "approve", loosened, "--by", by},
       2,
       "plan 'P=1' version 1 is approved already with another text"},
      {QStringList(std::begin(revoke), std::end(revoke)) << "limits too loose", 0,
       "plan 'P=1' version 1 revoked by Q. Engineer"},
      {QStringList(std::begin(revoke), std::end(revoke)) << "again", 2, "revoked already by"},
      {{"plan", "revoke", "P=1", "2", "--by", by, "--reason", "r"}, 2, "version 2 is not approved"},
      {{"plan", "approve", plan, "--by", by}, 2, "was revoked by Q. Engineer on"},
      {{"plan", "revoke", "P=1", "1", "--by", by}, 2, "needs --reason"},
      {{"plan", "revoke", "P=1", "1", "--by", by, "--reason", QString(201, QLatin1Char('r'))},
       2,
       "--reason"},
      {{"test", plan, "--serial", "S-3", "--operator", "A"}, 0, "ENGINEERING RUN"},
      {{"plan", "approvals"}, 0, "limits too loose"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.arguments.join(QLatin1Char(' ')).toStdString());
    const ProcessRun run = ctl(step.arguments);
    EXPECT_EQ(run.status, step.status) << run.err.toStdString();
    // Success speaks on standard output and a refusal on standard error, so the text is looked for
    // in the stream that matches the expected status.
    EXPECT_TRUE((step.status == 0 ? run.out : run.err).contains(QLatin1String(step.says)))
        << run.out.toStdString() << run.err.toStdString();
  }
  // Takes the hash from the program itself: the last word of the line that plan check prints for
  // it.
  const QString sha256 = lines(ctl({"plan", "check", plan}).out)
                             .filter(QStringLiteral("sha256: "))
                             .value(0)
                             .section(QLatin1Char(' '), -1);
  const QStringList listed = lines(ctl({"plan", "approvals"}).out);
  // A heading and one approval. The repeated and refused commands above must have added no line,
  // and revoking must not have removed the one there was.
  ASSERT_EQ(listed.size(), 2);
  EXPECT_TRUE(listed.at(1).contains(QRegularExpression(
      QStringLiteral("^P=1 +1 +%1 +Q\\. Engineer +.+ +Q\\. Engineer +.+ +limits too loose$")
          .arg(sha256))))
      << listed.at(1).toStdString();
  const QStringList json = lines(ctl({"plan", "approvals", "--format", "json"}).out);
  ASSERT_EQ(json.size(), 1);
  const QJsonObject approval = QJsonDocument::fromJson(json.first().toUtf8()).object();
  EXPECT_EQ(approval.value(QStringLiteral("sha256")).toString(), sha256);
  // The revocation is an object inside the approval, so the approval stays readable after it was
  // revoked.
  EXPECT_EQ(approval.value(QStringLiteral("revoked")).toObject().value(QStringLiteral("reason")),
            QStringLiteral("limits too loose"));
  // S-3 was tested once, so the output is one JSON object and can be parsed whole.
  const ProcessRun runs = ctl({"results", "--serial", "S-3", "--format", "json"});
  EXPECT_TRUE(QJsonDocument::fromJson(runs.out.toUtf8())
                  .object()
                  .value(QStringLiteral("engineering"))
                  .toBool())
      << runs.out.toStdString();
}

// Runs the reading commands on a copy that cannot be written, then a certificate, which has to
// write to the store and so must fail.
TEST_F(StoreCommandsTest, EveryCommandThatOnlyReadsServesACopyTheUserMayOnlyRead) {
  QTemporaryDir archive;
  // A separate folder for the reports, since the folder of the copy is closed to writing.
  QTemporaryDir output;
  const QString copy = archive.filePath(QStringLiteral("results.sqlite"));
  ASSERT_TRUE(QFile::copy(m_path, copy));
  const auto mode = [](const QString& path, mode_t bits) {
    return ::chmod(QFile::encodeName(path).constData(), bits) == 0;
  };
  // The folder needs its mode as well as the file, because SQLite creates its journal beside the
  // database. The output folder is opened to all, as the command may run as another user than the
  // one who made it.
  ASSERT_TRUE(mode(copy, 0444) && mode(archive.path(), 0555) && mode(output.path(), 0777));
  QProcessEnvironment environment = withoutDisplay();
  environment.insert(QStringLiteral("DULO517_DATABASE"), QStringLiteral("sqlite:") + copy);
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  // Permission bits do not hold root back, so under root the command runs as nobody through
  // runuser, which itself needs root. Any other user runs it directly.
  const auto run = [&](const QStringList& command) {
    const QStringList asNobody = {QStringLiteral("-u"), QStringLiteral("nobody"),
                                  QStringLiteral("--"), QStringLiteral(DULO517CTL_SIM_EXECUTABLE)};
    return ::geteuid() == 0
               ? runProcess(QStringLiteral("runuser"), asNobody + command, environment)
               : runProcess(QStringLiteral(DULO517CTL_SIM_EXECUTABLE), command, environment);
  };
  // A lot report belongs in this list because it succeeds without a record in the store, unlike
  // the certificate below.
  const QList<QStringList> commands = {
      {"results"},
      {"results", "show", m_runIds[0]},
      {"results", "export"},
      {"plan", "approvals"},
      {"report", "--since", day(0), "--output", output.filePath(QStringLiteral("lot.pdf"))},
  };
  for (const QStringList& command : commands) {
    SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
    const ProcessRun done = run(command);
    EXPECT_EQ(done.status, 0) << done.err.toStdString();
    EXPECT_FALSE(done.out.isEmpty());
  }
  // A certificate's issue is recorded: without the record, no certificate.
  const QString unit = output.filePath(QStringLiteral("unit.pdf"));
  const ProcessRun certificate = run({"report", m_runIds[0], "--output", unit});
  EXPECT_EQ(certificate.status, 2);
  EXPECT_EQ(lines(certificate.err).size(), 1);
  EXPECT_TRUE(certificate.err.contains(QStringLiteral("attempt to write a readonly database")))
      << certificate.err.toStdString();
  // The refusal must also leave no file behind, or there would be a certificate that the store
  // knows nothing of.
  EXPECT_FALSE(QFileInfo::exists(unit));
}

// Approves the production plan twice, reads the table directly to see what was kept, then tries
// plans that must be refused.
TEST_F(StoreCommandsTest, APlanIsApprovedOnceByName) {
  const QString plan = QStringLiteral(PRODUCTION_PLAN);
  const ProcessRun first = ctl({"plan", "approve", plan, "--by", "Q. Engineer"});
  ASSERT_EQ(first.status, 0) << first.err.toStdString();
  EXPECT_TRUE(first.out.contains(QStringLiteral("approved by Q. Engineer")));
  const ProcessRun second = ctl({"plan", "approve", plan, "--by", "Someone Else"});
  // Approving the same text again is no error, but the name given the second time is not recorded.
  EXPECT_EQ(second.status, 0);
  EXPECT_TRUE(second.out.contains(QStringLiteral("approved already by Q. Engineer on ")));
  {
    // The block ends the lives of the query and the connection before removeDatabase, as Qt
    // requires; removing a connection still in use gives a warning and leaves its queries invalid.
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
    database.setDatabaseName(m_path);
    ASSERT_TRUE(database.open());
    QSqlQuery query(database);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT approved_by FROM approvals")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("Q. Engineer"));
    // No second row: the repeated approval added nothing.
    EXPECT_FALSE(query.next());
  }
  QSqlDatabase::removeDatabase(QStringLiteral("check"));

  EXPECT_EQ(ctl({"plan", "approve", plan}).status, 2);
  EXPECT_EQ(ctl({"plan", "approve", plan, "--by", ""}).status, 2);
  QFile broken(m_folder.filePath(QStringLiteral("broken.toml")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // The version is a number where the plan above has a string, and it stands on the second line,
  // which the message must name.
  broken.write("name = \"x\"\nversion = 1\n");
  broken.close();
  const ProcessRun bad = ctl({"plan", "approve", broken.fileName(), "--by", "Q"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(bad.err.contains(QStringLiteral("broken.toml:2:"))) << bad.err.toStdString();

  // A plan that would take any serial is not one for the line.
  QFile anySerial(m_folder.filePath(QStringLiteral("any-serial.toml")));
  ASSERT_TRUE(anySerial.open(QIODevice::WriteOnly));
  anySerial.write(
      "name = \"P\"\nversion = \"1\"\n[[step]]\nkind = \"control_byte\"\nname = \"c\"\n"
      "expect = [40]\n");
  anySerial.close();
  const ProcessRun refused = ctl({"plan", "approve", anySerial.fileName(), "--by", "Q"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(lines(refused.err).size(), 1);
  EXPECT_TRUE(refused.err.contains(
      QStringLiteral("a plan needs a 'serial_pattern' before it can be approved")))
      << refused.err.toStdString();
  // The same file passes plan check, so the missing pattern bars the approval and does not make
  // the plan invalid.
  EXPECT_EQ(ctl({"plan", "check", anySerial.fileName()}).status, 0);
}

// Two stores that cannot be used, an address without its sqlite: prefix and a schema from the
// future, each give a single line of error.
TEST_F(StoreCommandsTest, AStoreItCannotUseIsOneLineAndStatusTwo) {
  const ProcessRun address = ctl({"results", "--database", "results.sqlite"});
  EXPECT_EQ(address.status, 2);
  EXPECT_EQ(lines(address.err).size(), 1);
  {
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "newer");
    database.setDatabaseName(m_path);
    ASSERT_TRUE(database.open());
    QSqlQuery query(database);
    // Stands in for a store written by a newer program. It spoils this test's store for good, so
    // it comes after the other check.
    ASSERT_TRUE(query.exec(QStringLiteral("UPDATE schema_version SET version = 99")));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("newer"));
  const ProcessRun newer = ctl({"results"});
  EXPECT_EQ(newer.status, 2);
  EXPECT_EQ(lines(newer.err).size(), 1);
  EXPECT_TRUE(newer.err.contains(QStringLiteral("schema version is 99, newer than this program's")))
      << newer.err.toStdString();
}

TEST_F(StoreCommandsTest, InitMakesTheTablesOfANewStore) {
  const QString path = m_folder.filePath(QStringLiteral("new.sqlite"));
  // The --database argument wins over the store that ctl sets in the environment, as the path in
  // the output below shows.
  const ProcessRun run = ctl({"results", "init", "--database", "sqlite:" + path});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(
      run.out,
      QStringLiteral("sqlite:%1: schema version %2\n").arg(path).arg(ResultsStore::kSchemaVersion));
  // Status 1 and not 2: the tables are there and can be read, but they hold no run.
  EXPECT_EQ(ctl({"results", "--database", "sqlite:" + path}).status, 1);
}

// Does not use ctl, which would name a store. With the variable removed, the program must fall
// back to its own default path below the data folder.
TEST_F(StoreCommandsTest, TheSimulatedModuleHasAStoreOfItsOwn) {
  QProcessEnvironment environment = withoutDisplay();
  environment.remove(QStringLiteral("DULO517_DATABASE"));
  const QString data = m_folder.filePath(QStringLiteral("data"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
  environment.insert(QStringLiteral("XDG_STATE_HOME"), m_folder.filePath(QStringLiteral("state")));
  const ProcessRun run =
      runProcess(QStringLiteral(DULO517CTL_SIM_EXECUTABLE), {"results"}, environment);
  // Listing the default store for the first time creates it, so the command finds no run, status
  // 1, and the file exists afterwards.
  EXPECT_EQ(run.status, 1) << run.err.toStdString();
  EXPECT_TRUE(QFile::exists(data + QStringLiteral("/dulo517/results-simulated.sqlite")));
  // The store for real modules must not appear, so simulated runs cannot end up among real
  // results.
  EXPECT_FALSE(QFile::exists(data + QStringLiteral("/dulo517/results.sqlite")));
}

}  // namespace

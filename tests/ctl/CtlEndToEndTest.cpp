// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// dulo517ctl-sim run as a script runs it, on the simulated module: the
// search, readings in CSV close to the truth, Ctrl+C in the middle of an
// endless run, mistakes, and the trend plot of a log.
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include <csignal>

#include "ProcessRun.h"

namespace {

using Run = ProcessRun;

void start(QProcess& process, const QStringList& arguments) {
  process.setProcessEnvironment(withoutDisplay());
  process.start(QStringLiteral(DULO517CTL_SIM_EXECUTABLE), arguments);
}

Run ctl(const QStringList& arguments) {
  return runProcess(QStringLiteral(DULO517CTL_SIM_EXECUTABLE), arguments);
}

QStringList dataRows(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QString text = QString::fromUtf8(file.readAll());
  if (!text.endsWith('\n')) {
    return {QStringLiteral("<cut>")};
  }
  return text.split('\n', Qt::SkipEmptyParts).mid(1);
}

}  // namespace

class CtlEndToEndTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder;

 private slots:
  void findListsTheModuleAndOtherDevicesThatAnswer() {
    const Run run = ctl({"--base", "32", "--device", "16=41", "--device", "100=7", "find"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QString("16\n32\n"));
  }

  // Whole converter periods against 10 us reference counts: within one
  // count of the truth, whatever the frequency's fraction.
  void csvReadingsAreWithinOneCountOfTheTruth() {
    const double hertz = 1234.5;
    const QString log = folder.filePath("truth.csv");
    const Run run = ctl(
        {"--converter", "1234.5", "measure", "--count", "3", "--format", "csv", "--output", log});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains("readings,3\n"), qPrintable(run.err));
    const QStringList rows = dataRows(log);
    QCOMPARE(rows.size(), 3);
    for (const QString& row : rows) {
      const QStringList fields = row.split(',');
      QCOMPARE(fields.size(), 13);
      const double reference = fields[2].toDouble();
      const double truth = fields[3].toDouble() / hertz * 100000;
      QVERIFY2(std::abs(reference - truth) <= 1, qPrintable(row));
    }
  }

  // Ctrl+C, kill, a closed terminal and a closed pipe end a run alike: every
  // line written, the statistics after them, and 128 + the signal's number
  // for a script to tell from a run that finished.
  void interruptedEndlessRunLeavesEveryLineAndTheStatistics_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGPIPE") << SIGPIPE;
  }

  void interruptedEndlessRunLeavesEveryLineAndTheStatistics() {
    QFETCH(int, signal);
    const QString log = folder.filePath(QStringLiteral("endless-%1.csv").arg(signal));
    QProcess process;
    start(process,
          {"measure", "--count", "0", "--interval", "50", "--format", "csv", "--output", log});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(dataRows(log).size() >= 3, 20000);
    ::kill(static_cast<pid_t>(process.processId()), signal);
    const Run run = finishProcess(process);
    QCOMPARE(run.status, 128 + signal);
    const QStringList rows = dataRows(log);
    for (const QString& row : rows) {
      QCOMPARE(row.split(',').size(), 13);
    }
    QVERIFY2(run.err.contains(QString("readings,%1\n").arg(rows.size())), qPrintable(run.err));
  }

  // --converter keeps its meaning beside the fixture's options: the
  // converter runs at it whatever the DAC gives, jitter and unit aside.
  void converterHoldsOnAFixture_data() {
    QTest::addColumn<QStringList>("fixture");
    QTest::newRow("noise") << QStringList{"--noise-ppm", "10"};
    QTest::newRow("unit") << QStringList{"--unit", "D517-000001"};
  }

  void converterHoldsOnAFixture() {
    QFETCH(QStringList, fixture);
    const QString log = folder.filePath("fixture.csv");
    const Run run = ctl(QStringList{"--converter", "5000"} + fixture +
                        QStringList{"measure", "--count", "2", "--interval", "0", "--format", "csv",
                                    "--output", log});
    QCOMPARE(run.status, 0);
    for (const QString& row : dataRows(log)) {
      // Within the unit's spread of three standard deviations of 0.2 %.
      QVERIFY2(std::abs(row.split(',')[4].toDouble() - 5000) < 31, qPrintable(row));
    }
  }

  // --reference-ppm moves every frequency by the parts per million asked: a
  // reference that runs fast counts too few of its 10 us for the same gate.
  void referencePpmMovesEveryFrequency_data() {
    QTest::addColumn<QString>("ppm");
    QTest::newRow("fast") << "50";
    QTest::newRow("slow") << "-23.5";
    QTest::newRow("none") << "0";
  }

  void referencePpmMovesEveryFrequency() {
    QFETCH(QString, ppm);
    const QString log = folder.filePath("calibrated.csv");
    const Run run = ctl({"measure", "--count", "3", "--interval", "0", "--reference-ppm", ppm,
                         "--format", "csv", "--output", log});
    QCOMPARE(run.status, 0);
    const double factor = 1 + ppm.toDouble() * 1e-6;
    const QStringList rows = dataRows(log);
    QCOMPARE(rows.size(), 3);
    for (const QString& row : rows) {
      const QStringList fields = row.split(',');
      // The simulated converter's 2000 Hz read from whole counts is exact.
      QVERIFY2(std::abs(fields[4].toDouble() / factor - 2000) < 1e-9, qPrintable(row));
      QVERIFY2(std::abs(fields[5].toDouble() * factor - 0.5) < 1e-12, qPrintable(row));
    }
  }

  // A stop during auto's first reading, which gives no row, leaves
  // yesterday's log as it was.
  void stopDuringTheFirstReadingLeavesTheLogAlone() {
    const QString log = folder.filePath(QStringLiteral("yesterday.csv"));
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("yesterday\n");
    file.close();
    QProcess process;
    start(process,
          {"--converter", "1.7", "measure", "--gate", "auto", "--format", "csv", "--output", log});
    QVERIFY(process.waitForStarted());
    QTest::qWait(300);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    const Run run = finishProcess(process);
    QCOMPARE(run.status, 128 + SIGINT);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("yesterday\n"));
  }

  // "-" is standard output, not a file of that name.
  void dashIsStandardOutput() {
    QProcess process;
    process.setWorkingDirectory(folder.path());
    start(process,
          {"measure", "--count", "2", "--interval", "0", "--format", "jsonl", "--output", "-"});
    const Run run = finishProcess(process);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.count('\n'), 2);
    QVERIFY(run.out.startsWith("{\"time\":"));
    QVERIFY(!QFile::exists(folder.filePath("-")));
  }

  // At 1 MHz the converter counter fills in 65.5 ms: a gate asked for past
  // what the first reading's frequency allows is shortened, auto chooses
  // the longest that keeps the margin, and both say so.
  void gateTooLongForTheFrequencyIsShortened_data() {
    QTest::addColumn<QString>("gate");
    QTest::addColumn<QString>("said");
    QTest::newRow("600 ms") << "600"
                            << "gate shortened from 600 to 62 ms";
    QTest::newRow("auto") << "auto"
                          << "gate 62 ms, the finest resolution the counters allow";
  }

  void gateTooLongForTheFrequencyIsShortened() {
    QFETCH(QString, gate);
    QFETCH(QString, said);
    const QString log = folder.filePath("megahertz.csv");
    const Run run = ctl({"--converter", "1000000", "measure", "--gate", gate, "--count", "3",
                         "--interval", "0", "--format", "csv", "--output", log});
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    // A busy machine may hold a gate open past the margin: the converter
    // counter's run round is put back, or the reading is over range, with no
    // frequency; every other is true to the count.
    int trusted = 0;
    for (const QString& row : dataRows(log)) {
      const QStringList fields = row.split(',');
      if (fields[4].isEmpty()) {
        QCOMPARE(fields[7], QString("1"));
        continue;
      }
      ++trusted;
      // 62 ms or more of 1 us periods, one count of 10 us either way.
      const double pulses = fields[4].toDouble() * fields[2].toDouble() / 100000;
      QVERIFY2(std::abs(pulses - fields[2].toDouble() * 10) <= 10, qPrintable(row));
      QVERIFY2(pulses > 60000, qPrintable(row));
    }
    QCOMPARE(run.status, trusted > 0 ? 0 : 1);
  }

  // Below about 3 Hz auto's gate spans exactly one period, whatever its first
  // reading did: at most one reading in ten times out, and each that gives a
  // frequency counted one converter pulse.
  void autoGateAtAFewHertzSpansOnePeriod_data() {
    QTest::addColumn<QString>("hertz");
    QTest::newRow("1.6 Hz") << "1.6";
    QTest::newRow("1.7 Hz") << "1.7";
    QTest::newRow("1.85 Hz") << "1.85";
  }

  void autoGateAtAFewHertzSpansOnePeriod() {
    QFETCH(QString, hertz);
    const QString log = folder.filePath("slow.csv");
    const Run run = ctl({"--converter", hertz, "measure", "--gate", "auto", "--count", "10",
                         "--interval", "0", "--format", "csv", "--output", log});
    QVERIFY2(run.err.contains("the finest resolution the counters allow"), qPrintable(run.err));
    int timedOut = 0;
    for (const QString& row : dataRows(log)) {
      const QStringList fields = row.split(',');
      timedOut += fields[6] == "1" ? 1 : 0;
      if (!fields[4].isEmpty()) {
        QCOMPARE(fields[3], QString("1"));
      }
    }
    QVERIFY2(timedOut <= 1, qPrintable(run.err));
  }

  // A converter that steps up past what a long gate's converter counter
  // holds: every reading is true to within one count at the frequency before
  // or after the step, or over range with no frequency; never the counter's
  // wrapped count.
  void steppingFrequencyOnALongGateReadsTrueOrOverRange_data() {
    QTest::addColumn<QString>("gate");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("609 ms, 100 to 108 kHz") << "609" << 100000.0 << 108000.0;
    QTest::newRow("609 ms, 100 Hz to 108 kHz") << "609" << 100.0 << 108000.0;
    QTest::newRow("auto, 100 to 108 kHz") << "auto" << 100000.0 << 108000.0;
    QTest::newRow("auto, 60 to 140 kHz") << "auto" << 60000.0 << 140000.0;
  }

  void steppingFrequencyOnALongGateReadsTrueOrOverRange() {
    QFETCH(QString, gate);
    QFETCH(double, from);
    QFETCH(double, to);
    const QString log = folder.filePath("step.csv");
    const Run run = ctl({"--converter", QString::number(from), "--step", QString("4,%1").arg(to),
                         "measure", "--gate", gate, "--count", "6", "--interval", "0", "--format",
                         "csv", "--output", log});
    int after = 0;
    for (const QString& row : dataRows(log)) {
      const QStringList fields = row.split(',');
      if (fields[4].isEmpty()) {
        QCOMPARE(fields[7], QString("1"));
        continue;
      }
      const double hertz = fields[4].toDouble();
      const double resolution = fields[11].toDouble();
      const double nearest = std::abs(hertz - from) < std::abs(hertz - to) ? from : to;
      QVERIFY2(std::abs(hertz - nearest) <= 1.01 * resolution, qPrintable(row));
      after += nearest == to ? 1 : 0;
    }
    QVERIFY2(after > 0, qPrintable(run.err));
  }

  // Readings that take longer than the interval follow one another at once,
  // and the run says so once, rather than stretching the interval silently.
  void intervalShorterThanAReadingIsNamed() {
    const Run run = ctl({"measure", "--count", "3", "--interval", "10", "--format", "csv",
                         "--output", "/dev/null"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err.count("takes longer than --interval 10 ms"), 1);
  }

  // The byte for scripts on standard output, what it means on standard
  // error, and status 1 when nothing answers.
  void statusSaysWhatTheByteMeans_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("byte");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("meaning");
    QTest::newRow("module") << QStringList{"status"} << "40" << 0 << "address 240: at rest";
    QTest::newRow("nothing") << QStringList{"--address", "7", "status"} << "255" << 1
                             << "nothing answers at address 7";
    QTest::newRow("another device")
        << QStringList{"--device", "100=7", "--address", "100", "status"} << "7" << 1
        << "address 100 reads 7, which is no DULO-517's control byte";
  }

  void statusSaysWhatTheByteMeans() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, byte);
    QFETCH(int, status);
    QFETCH(QString, meaning);
    const Run run = ctl(arguments);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, byte + "\n");
    QVERIFY2(run.err.contains(meaning), qPrintable(run.err));
  }

  // Output that cannot be written is an error, whatever the command.
  void fullStandardOutputIsAnError_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("find") << QStringList{"find"};
    QTest::newRow("status") << QStringList{"status"};
    QTest::newRow("mode") << QStringList{"mode", "0"};
    QTest::newRow("dac") << QStringList{"dac", "2048"};
    QTest::newRow("help") << QStringList{"--help"};
    QTest::newRow("measure") << QStringList{"measure"};
  }

  void fullStandardOutputIsAnError() {
    QFETCH(QStringList, arguments);
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    start(process, arguments);
    const Run run = finishProcess(process);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("No space left on device"), qPrintable(run.err));
  }

  // A FIFO nobody reads is refused at once, as --output and as a log.
  void fifoIsRefusedAtOnce() {
    const QString fifo = folder.filePath("fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QStringList& arguments :
         {QStringList{"measure", "--output", fifo}, QStringList{"stats", fifo},
          QStringList{"plot", fifo, "--output", folder.filePath("never.png")}}) {
      const Run run = ctl(arguments);
      QCOMPARE(run.status, 2);
      QVERIFY2(run.err.contains(fifo), qPrintable(run.err));
    }
  }

  // A name that carries terminal controls or turns the line round is shown
  // escaped, in every message that quotes it.
  void messagesEscapeTheNamesTheyQuote_data() {
    QTest::addColumn<QStringList>("arguments");
    const QString name = QStringLiteral("log\x1b[2J\u202Etxt.csv\u0085");
    QTest::newRow("the log's name") << QStringList{"stats", folder.filePath(name)};
    QTest::newRow("--output") << QStringList{"measure", "--output",
                                             folder.filePath("missing/" + name)};
  }

  void messagesEscapeTheNamesTheyQuote() {
    QFETCH(QStringList, arguments);
    const Run run = ctl(arguments);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.contains("log\\x1B[2J\\u{202E}txt.csv\\x85"), qPrintable(run.err));
    QVERIFY(!run.err.contains(QChar(0x1B)) && !run.err.contains(QChar(0x202E)));
  }

  // stats and plot read a log from standard input too.
  void statsAndPlotReadStandardInput() {
    const QString log = folder.filePath("piped.jsonl");
    QCOMPARE(
        ctl({"measure", "--count", "3", "--interval", "0", "--format", "jsonl", "--output", log})
            .status,
        0);
    QProcess stats;
    stats.setStandardInputFile(log);
    start(stats, {"stats", "-", "--format", "json"});
    const Run run = finishProcess(stats);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith("{\"readings\":3,"), qPrintable(run.out));
    QProcess plot;
    plot.setStandardInputFile(log);
    start(plot, {"plot", "-", "--output", folder.filePath("piped.svg"), "--histogram"});
    QCOMPARE(finishProcess(plot).status, 0);
    QVERIFY(QFile(folder.filePath("piped.svg")).size() > 0);
  }

  void mistakesEndWithStatusTwoAndNameTheArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("converter") << QStringList{"--converter", "abc", "status"} << "--converter";
    QTest::newRow("address") << QStringList{"--address", "300", "status"} << "--address: '300'";
    QTest::newRow("count") << QStringList{"measure", "--count", "x"} << "--count: 'x'";
    QTest::newRow("unwritable output")
        << QStringList{"measure", "--output", "/nonexistent/folder/log.csv"}
        << "/nonexistent/folder/log.csv";
    // Text of short lines: a program's own bytes may hold a line too long
    // to be read as one.
    const QString text = folder.filePath("not-a-log.txt");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("frequency,time\n12,34\n") > 0);
    file.close();
    QTest::newRow("not a log") << QStringList{"plot", text, "--output", "/tmp/never.png"}
                               << "not a dulo517ctl measure log";
  }

  void mistakesEndWithStatusTwoAndNameTheArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const Run run = ctl(arguments);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.startsWith("dulo517ctl-sim: ") && run.err.contains(named),
             qPrintable(run.err));
  }

  void plotOfALogIsAPictureOfTheAskedSize() {
    const QString log = folder.filePath("plotted.csv");
    const QString picture = folder.filePath("trend.png");
    QCOMPARE(ctl({"measure", "--count", "3", "--interval", "0", "--format", "csv", "--output", log})
                 .status,
             0);
    const Run run = ctl({"plot", log, "--output", picture, "--width", "640", "--height", "480"});
    QCOMPARE(run.status, 0);
    QCOMPARE(QImage(picture).size(), QSize(640, 480));
  }
};

QTEST_GUILESS_MAIN(CtlEndToEndTest)
#include "CtlEndToEndTest.moc"

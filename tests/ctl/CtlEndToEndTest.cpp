// dulo517ctl-sim run as a script runs it, on the simulated module: the
// search, readings in CSV close to the truth, Ctrl+C in the middle of an
// endless run, mistakes, and the trend plot of a log.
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
    QVERIFY2(run.err.contains("readings: 3\n"), qPrintable(run.err));
    const QStringList rows = dataRows(log);
    QCOMPARE(rows.size(), 3);
    for (const QString& row : rows) {
      const QStringList fields = row.split(',');
      QCOMPARE(fields.size(), 11);
      const double reference = fields[2].toDouble();
      const double truth = fields[3].toDouble() / hertz * 100000;
      QVERIFY2(std::abs(reference - truth) <= 1, qPrintable(row));
    }
  }

  void interruptedEndlessRunLeavesEveryLineAndTheStatistics() {
    const QString log = folder.filePath("endless.csv");
    QProcess process;
    start(process,
          {"measure", "--count", "0", "--interval", "50", "--format", "csv", "--output", log});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(dataRows(log).size() >= 3, 20000);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    const Run run = finishProcess(process);
    QCOMPARE(run.status, 0);
    const QStringList rows = dataRows(log);
    for (const QString& row : rows) {
      QCOMPARE(row.split(',').size(), 11);
    }
    QVERIFY2(run.err.contains(QString("readings: %1\n").arg(rows.size())), qPrintable(run.err));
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
    QTest::newRow("not a log") << QStringList{"plot", DULO517CTL_SIM_EXECUTABLE, "--output",
                                              "/tmp/never.png"}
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

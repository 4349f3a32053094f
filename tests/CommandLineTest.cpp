// dulo517's command line, run as the user runs it: with no display, so that
// anything that reached QApplication would fail loudly.
#include <QProcess>
#include <QTest>

namespace {

// Starts the built dulo517 program as a child process and judges it by its exit status and what it
// prints. runTester serves the runs that should end by themselves and returns a Run, whose status
// is -1 after a time-out or a crash and so matches neither the 0 nor the 2 expected. The last test
// handles its own process, because there the program has to keep running.
struct Run {
  int status = -1;
  QString out;
  QString err;
};

QProcessEnvironment withoutDisplay() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes too, since a value such as offscreen would let a run start a window
  // without a display. DULO517_PORT goes so that the caller's own setting cannot reach the child.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DULO517_PORT"}) {
    environment.remove(QString::fromLatin1(name));
  }
  return environment;
}

Run runTester(const QStringList& arguments) {
  QProcess process;
  process.setProcessEnvironment(withoutDisplay());
  process.start(QStringLiteral(DULO517_EXECUTABLE), arguments);
  Run run;
  // Also false when the program could not be started. The second wait reaps the killed child
  // before the QProcess is destroyed, and both texts stay empty.
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void helpAndVersionNeedNoDisplay() {
    const Run help = runTester({"--help"});
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.startsWith("Usage: dulo517 [options]\n"), qPrintable(help.out));
    QVERIFY(help.out.contains("--port <device>"));
    QVERIFY(help.out.contains("-platform"));
    QCOMPARE(help.err, QString());

    for (const char* option : {"--version", "-v"}) {
      const Run version = runTester({option});
      QCOMPARE(version.status, 0);
      QCOMPARE(version.out, QStringLiteral("dulo517 " PROJECT_VERSION "\n"));
      QCOMPARE(version.err, QString());
    }
  }

  void mistakesAreOneLineAndStatus2_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "frobnicate";
    QTest::newRow("unknown short option") << QStringList{"-x"} << "'x'";
    QTest::newRow("port without value") << QStringList{"--port"} << "--port";
    QTest::newRow("empty port") << QStringList{"--port", ""} << "--port";
    QTest::newRow("blank port") << QStringList{"--port= "} << "--port";
    QTest::newRow("argument") << QStringList{"parport1"} << "parport1";
    QTest::newRow("mistake after help") << QStringList{"--help", "--bogus"} << "bogus";
    // The line break has to come out as a blank, or the message would take two lines.
    QTest::newRow("line break in option") << QStringList{"--a\nb"} << "a b";
  }

  void mistakesAreOneLineAndStatus2() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);

    const Run run = runTester(arguments);

    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith("dulo517: ") && run.err.endsWith("; see dulo517 --help\n"),
             qPrintable(run.err));
    // The ending checked above holds this one line break, so there is none inside the message.
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.contains(named), qPrintable(run.err));
  }

  // Qt's own options reach Qt, and --port reaches the driver: the window
  // starts on the offscreen platform and the driver names the port asked for.
  void qtOptionsAndPortReachTheirPlaces() {
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(QStringLiteral(DULO517_EXECUTABLE),
                  {"-platform", "offscreen", "-style", "fusion", "--port", "/dev/parport9"});
    process.setReadChannel(QProcess::StandardError);
    QByteArray err;
    // The message may come in pieces, so they are gathered until the port's name is in. The wait
    // fails when the program ends or writes nothing for 30 seconds.
    while (!err.contains("parport9") && process.waitForReadyRead(30000)) {
      err += process.readAllStandardError();
    }
    // Noted before the kill, after which it would tell nothing: the missing port must not have
    // ended the program.
    const bool running = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished();
    QVERIFY2(running, err.constData());
    QVERIFY2(err.contains("dulo517: no parallel port /dev/parport9 "), err.constData());
  }
};

// Without a GUI application, so the test itself needs no display either.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"

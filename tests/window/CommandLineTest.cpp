// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' command lines, run as the user runs them: with no display, so
// that anything that reached QApplication would fail loudly.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "BenchOptions.h"
#include "ProcessRun.h"

namespace {

using Run = ProcessRun;

// Starts the program without a display unless told otherwise. One that wrongly keeps running is
// killed after a minute and comes back with status -1, so it fails a comparison with 0 or 2
// instead of hanging the tests.
Run run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = withoutDisplay()) {
  return runProcess(program, arguments, environment);
}

// Ready once it has taken over SIGTERM: from then on one closes its window.
bool catchesTerminate(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  // A process that has already gone has no status file; the caller's polling then simply sees "not
  // ready".
  if (!status.open(QIODevice::ReadOnly)) {
    return false;
  }
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("SigCgt:")) {
      // The mask is hexadecimal, with signal n at bit n - 1: SIGTERM is 15, so bit 14, or 0x4000,
      // must be set. mid(7) skips the label "SigCgt:".
      return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
    }
  }
  return false;
}

Run runTester(const QStringList& arguments) {
  return run(QStringLiteral(DULO517_EXECUTABLE), arguments);
}

// A mistake is one line on stderr, naming what was wrong, and status 2.
void expectOneLineMistake(const Run& run, const QString& program, const QString& named) {
  // The checks return from this helper when they fail, not from the test that called it; the
  // failure is recorded all the same.
  QCOMPARE(run.status, 2);
  QCOMPARE(run.out, QString());
  QVERIFY2(run.err.startsWith(program + ": ") && run.err.endsWith("; see " + program + " --help\n"),
           qPrintable(run.err));
  // Together with the line break required at the end above, a count of one rules out a second line
  // before or after the message.
  QCOMPARE(run.err.count('\n'), 1);
  QVERIFY2(run.err.contains(named), qPrintable(run.err));
}

}  // namespace

// Some tests start the built programs and judge their status and output; others call
// readBenchOptions() in this process, where the parsed values themselves can be compared. A slot
// ending in _data supplies the rows for the slot it is named after, which runs once for each row.
class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void helpAndVersionNeedNoDisplay() {
    const Run help = runTester({"--help"});
    // Status 0 and an empty stderr show that the text was asked for, unlike a mistake, which gives
    // 2 and leaves stdout empty.
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.startsWith("Usage: dulo517 [options]\n"), qPrintable(help.out));
    QVERIFY(help.out.contains("--port <device>"));
    QVERIFY(help.out.contains("-platform"));
    QCOMPARE(help.err, QString());

    for (const char* option : {"--version", "-v"}) {
      const Run version = runTester({option});
      QCOMPARE(version.status, 0);
      // Scripts read the first line; the licence follows.
      const QStringList lines = version.out.split(QLatin1Char('\n'));
      // The version is joined to the name at compile time, so the test follows the build's version
      // without an edit here.
      QCOMPARE(lines.first(), QStringLiteral("dulo517 " PROJECT_VERSION));
      QCOMPARE(lines.at(1), QStringLiteral("Copyright (C) " DULO517_COPYRIGHT));
      QVERIFY2(lines.at(2).startsWith("License GPL-3.0-or-later"), qPrintable(version.out));
      // An empty last entry after the split means that the output ends with a line break.
      QCOMPARE(lines.last(), QString());
      QCOMPARE(version.err, QString());
    }
  }

  void mistakesAreOneLineAndStatus2_data() {
    QTest::addColumn<QStringList>("arguments");
    // Text that the error line must contain, so that the user can tell which argument was wrong.
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "frobnicate";
    QTest::newRow("unknown short option") << QStringList{"-x"} << "'x'";
    QTest::newRow("port without value") << QStringList{"--port"} << "--port";
    // An empty or blank value is turned down like a missing one, rather than passed on as a device
    // name.
    QTest::newRow("empty port") << QStringList{"--port", ""} << "--port";
    QTest::newRow("blank port") << QStringList{"--port= "} << "--port";
    QTest::newRow("argument") << QStringList{"parport1"} << "parport1";
    // Asking for help first does not hide a later mistake: the result is status 2 and no help
    // text.
    QTest::newRow("mistake after help") << QStringList{"--help", "--bogus"} << "bogus";
    // The line break comes back as the four characters \x0A, which keeps the message on one line.
    QTest::newRow("line break in option") << QStringList{"--a\nb"} << "a\\x0Ab";
  }

  void mistakesAreOneLineAndStatus2() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);

    expectOneLineMistake(runTester(arguments), "dulo517", named);
  }

  void simulatorTurnsDownBadBenchValues_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    // Limits are tested just past their edge: 256 for a byte here, 1000001 for the converter's 1
    // MHz and 0.009 for its 0.01 Hz below.
    QTest::newRow("base past 255") << QStringList{"--base", "256"} << "--base: '256'";
    QTest::newRow("base not a number") << QStringList{"--base", "24x"} << "--base: '24x'";
    QTest::newRow("converter below 0") << QStringList{"--converter", "-1"} << "--converter: '-1'";
    QTest::newRow("converter past 1 MHz")
        << QStringList{"--converter", "1000001"} << "--converter: '1000001'";
    QTest::newRow("converter not a number") << QStringList{"--converter", "nan"} << "'nan'";
    QTest::newRow("converter in hexadecimal") << QStringList{"--converter", "0x10"} << "'0x10'";
    // Periods beyond any loop's reach, and numbers that are no plain decimal.
    QTest::newRow("converter 1e-10") << QStringList{"--converter", "1e-10"} << "'1e-10'";
    QTest::newRow("converter 4.9e-324") << QStringList{"--converter", "4.9e-324"} << "'4.9e-324'";
    QTest::newRow("converter below 0.01 Hz") << QStringList{"--converter", "0.009"} << "'0.009'";
    // A comma is not taken as a thousands separator, so this is a mistake and not 2000 Hz.
    QTest::newRow("converter grouped") << QStringList{"--converter", "2,000"} << "'2,000'";
    QTest::newRow("converter with a blank") << QStringList{"--converter", " 20"} << "' 20'";
    QTest::newRow("base after a blank") << QStringList{"--base", " 16"} << "--base: ' 16'";
    QTest::newRow("base before a blank") << QStringList{"--base", "16 "} << "--base: '16 '";
    QTest::newRow("device without its byte") << QStringList{"--device", "16"} << "--device: '16'";
    QTest::newRow("device byte past 255") << QStringList{"--device", "16=256"} << "'16=256'";
    QTest::newRow("second device bad")
        << QStringList{"--device", "16=42", "--device", "1=x"} << "--device: '1=x'";
    QTest::newRow("transfer without a slope")
        << QStringList{"--transfer", "2000"} << "--transfer: '2000'";
    QTest::newRow("transfer slope not a number")
        << QStringList{"--transfer", "2000,x"} << "'2000,x'";
    QTest::newRow("transfer below 0") << QStringList{"--transfer", "-5,1"} << "'-5,1'";
    QTest::newRow("noise below 0") << QStringList{"--noise-ppm", "-5"} << "--noise-ppm: '-5'";
    QTest::newRow("unit without a serial") << QStringList{"--unit", ""} << "--unit";
    // Each option is good by itself; together they would give the converter two frequencies, so
    // the message names both.
    QTest::newRow("converter beside transfer")
        << QStringList{"--converter", "5000", "--transfer", "2000,1"}
        << "--converter and --transfer both set the converter's frequency";
    QTest::newRow("step without a frequency") << QStringList{"--step", "3"} << "--step: '3'";
    QTest::newRow("step to 2 MHz") << QStringList{"--step", "3,2000000"} << "'3,2000000'";
    // --noise-ppm puts the module on the fixture, and --step is turned down there even though its
    // own value is well formed.
    QTest::newRow("step on a fixture")
        << QStringList{"--step", "3,100", "--noise-ppm", "10"} << "--step";
    // The DAC's bits count from 0 to 11, so 12 is the first one out of range.
    QTest::newRow("DAC bit 12") << QStringList{"--fault", "dac-bit=12"} << "--fault: 'dac-bit=12'";
    QTest::newRow("DAC bit with a sign") << QStringList{"--fault", "dac-bit=+3"} << "'dac-bit=+3'";
    QTest::newRow("control past 255") << QStringList{"--fault", "control=256"} << "'control=256'";
    QTest::newRow("negative gain") << QStringList{"--fault", "gain=-1"} << "'gain=-1'";
    QTest::newRow("unknown fault") << QStringList{"--fault", "short"} << "--fault: 'short'";
    // There are four mode switches, 0 to 3, and each may be stuck at 0 or 1; the next rows try a
    // state of 2 and a missing switch number.
    QTest::newRow("mode bit 4") << QStringList{"--fault", "mode-bit=4"} << "'mode-bit=4'";
    QTest::newRow("mode bit stuck at 2")
        << QStringList{"--fault", "mode-bit=1:2"} << "'mode-bit=1:2'";
    QTest::newRow("mode bit without a switch")
        << QStringList{"--fault", "mode-bit="} << "'mode-bit='";
    // A unit has one fault of each kind: the second would silently win.
    QTest::newRow("two DAC bits") << QStringList{"--fault", "dac-bit=3", "--fault", "dac-bit=4"}
                                  << "--fault: 'dac-bit=4' after 'dac-bit=3'";
    // The two spellings differ, but both name switch 2, and that is what makes them clash. Faults
    // on different switches may be combined, as simulatorTakesTheFixtureOptions() does.
    QTest::newRow("one switch stuck both ways")
        << QStringList{"--fault", "mode-bit=2", "--fault", "mode-bit=2:1"}
        << "--fault: 'mode-bit=2:1' after 'mode-bit=2'";
    QTest::newRow("no converter twice")
        << QStringList{"--fault", "no-converter", "--fault", "no-converter"}
        << "--fault: 'no-converter' after 'no-converter'";
    QTest::newRow("argument") << QStringList{"240"} << "'240'";
    // Both the line break and the escape character must come back as text, or the message would
    // break over two lines and the terminal would act on the sequence.
    QTest::newRow("control characters")
        << QStringList{"--base", "1\n\x1b[2J"} << "--base: '1\\x0A\\x1B[2J'";
  }

  void simulatorTurnsDownBadBenchValues() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    expectOneLineMistake(run(QStringLiteral(DULO517_SIM_EXECUTABLE), arguments), "dulo517-sim",
                         named);
  }

  void simulatorTakesEveryFormOfGoodBenchValue() {
    QCommandLineParser parser;
    addBenchOptions(parser);
    // The first entry stands for the program's name, which the parser skips. parse() reports a
    // failure by its result, whereas process() would end the test program. Numbers are given as
    // $10 and 0x64, both hexadecimal for 16 and 100, and in decimal.
    QVERIFY(parser.parse({"dulo517-sim", "--base", "$10", "--converter", "1234.5", "--device",
                          "40=41", "--device", "0x64=7", "--device", "255=0"}));
    const BenchOptions options = readBenchOptions(parser);
    QCOMPARE(options.error, QString());
    QCOMPARE(options.setup.baseAddress, uint8_t{16});
    QCOMPARE(options.setup.converterHertz, 1234.5);
    // The inner parentheses keep the preprocessor from splitting the macro's argument at the
    // commas within the braces.
    QVERIFY((options.setup.devices == std::vector<BusDevice>{{40, 41}, {100, 7}, {255, 0}}));

    SimulatedBench bench;
    // Reading the options leaves the bench alone; this second step carries the values over, and
    // the checks below look at the bench itself.
    applyBenchSetup(options.setup, bench);
    QCOMPARE(bench.module().baseAddress(), 16);
    QCOMPARE(bench.module().converterHertz(), 1234.5);
    QCOMPARE(bench.devices().size(), size_t{3});
  }

  // Any fixture option puts the module on the fixture, with the nominal
  // transfer unless told; the options as given are kept for a test record.
  void simulatorTakesTheFixtureOptions() {
    QCommandLineParser parser;
    addBenchOptions(parser);
    QVERIFY(parser.parse({"dulo517-sim", "--unit", "D517-000001", "--noise-ppm", "20", "--fault",
                          "dac-bit=3", "--fault", "control=42", "--fault", "gain=1.1", "--fault",
                          "no-converter", "--fault", "mode-bit=0", "--fault", "mode-bit=3:1"}));
    const BenchOptions options = readBenchOptions(parser);
    QCOMPARE(options.error, QString());
    // Must come before the dereference below: a failed check leaves the test, so an empty optional
    // is not read.
    QVERIFY(options.setup.fixture);
    const FixtureSetup& fixture = *options.setup.fixture;
    // No --transfer was given, so these two are the nominal values: 2000 Hz at 0 mV and 1 Hz more
    // per millivolt.
    QCOMPARE(fixture.hertzAtZero, 2000.0);
    QCOMPARE(fixture.hertzPerMillivolt, 1.0);
    QCOMPARE(fixture.unitSerial, std::string("D517-000001"));
    QCOMPARE(fixture.noisePpm, 20.0);
    QCOMPARE(fixture.stuckDacBit, std::optional<int>(3));
    QCOMPARE(fixture.controlByte, std::optional<uint8_t>(42));
    QCOMPARE(fixture.gainFactor, 1.1);
    QVERIFY(fixture.noConverter);
    // Entries go by switch number. mode-bit=0 has no state and means stuck at 0, hence false;
    // mode-bit=3:1 gives true; switches 1 and 2 stay empty, which means not stuck.
    QVERIFY((fixture.stuckSwitches == DummyCell::StuckSwitches{false, {}, {}, true}));
    // The text keeps the order and spelling of the command line, so that the options can be read
    // back from it as they were given.
    QCOMPARE(options.setup.fixtureText,
             QString("--unit D517-000001 --noise-ppm 20 --fault dac-bit=3 --fault control=42 "
                     "--fault gain=1.1 --fault no-converter --fault mode-bit=0 --fault "
                     "mode-bit=3:1"));

    // --transfer alone is enough to put the module on the fixture. A falling line is allowed, as
    // the slope of -0.25 shows; it is the frequency at zero that may not be negative.
    QCommandLineParser transfer;
    addBenchOptions(transfer);
    QVERIFY(transfer.parse({"dulo517-sim", "--transfer", "1000.5,-0.25"}));
    const BenchOptions falling = readBenchOptions(transfer);
    QCOMPARE(falling.error, QString());
    QCOMPARE(falling.setup.fixture->hertzAtZero, 1000.5);
    QCOMPARE(falling.setup.fixture->hertzPerMillivolt, -0.25);
    SimulatedBench bench;
    applyBenchSetup(falling.setup, bench);
    QVERIFY(bench.module().fixture() != nullptr);
  }

  // Without them the module is not on a fixture: its converter keeps its
  // frequency whatever the DAC does.
  void simulatorWithoutFixtureOptionsIsAsBefore() {
    QCommandLineParser parser;
    addBenchOptions(parser);
    QVERIFY(parser.parse({"dulo517-sim", "--converter", "1234.5"}));
    const BenchOptions options = readBenchOptions(parser);
    // --converter is not a fixture option, so neither the setup nor, further down, the bench's
    // module may have a fixture.
    QVERIFY(!options.setup.fixture);
    QCOMPARE(options.setup.fixtureText, QString());
    SimulatedBench bench;
    applyBenchSetup(options.setup, bench);
    QVERIFY(bench.module().fixture() == nullptr);
  }

  // Qt would abort with several lines and a core dump: the programs say in
  // one line what is missing and how to run them.
  void withoutAWindowToOpenTheProgramsSayHowToRunThem_data() {
    QTest::addColumn<QStringList>("arguments");
    // An empty platformVariable or display means that the variable is left out of the environment,
    // not that it is set to nothing.
    QTest::addColumn<QString>("platformVariable");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("named");
    QTest::newRow("no display") << QStringList{} << QString() << QString() << "xvfb-run -a ";
    QTest::newRow("no display for xcb")
        << QStringList{"-platform", "xcb"} << QString() << QString() << "xvfb-run -a ";
    // A display left over from another session: nothing listens there.
    QTest::newRow("display set but gone") << QStringList{} << QString() << ":8517"
                                          << "cannot open the display ':8517'";
    QTest::newRow("unknown platform option")
        << QStringList{"-platform", "bogus"} << QString() << QString() << "no Qt platform 'bogus'";
    QTest::newRow("unknown platform variable")
        << QStringList{} << "bogus" << QString() << "no Qt platform 'bogus'";
    // What the terminal would act on is shown escaped.
    QTest::newRow("platform with controls")
        << QStringList{"-platform", QString("bo\x1b[2Jgus") + QChar(0x202E) + QChar(0x85)}
        << QString() << QString() << "no Qt platform 'bo\\x1B[2Jgus\\u{202E}\\x85'";
  }

  void withoutAWindowToOpenTheProgramsSayHowToRunThem() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, platformVariable);
    QFETCH(QString, display);
    QFETCH(QString, named);
    // Starting without the tester's own display settings makes each row depend on its own columns
    // alone, whatever desktop the tests run under.
    QProcessEnvironment environment = withoutDisplay();
    if (!platformVariable.isEmpty()) {
      environment.insert("QT_QPA_PLATFORM", platformVariable);
    }
    if (!display.isEmpty()) {
      environment.insert("DISPLAY", display);
    }
    // Both programs must answer alike, each under its own file name, which is why the expected
    // prefix is taken from the path.
    for (const QString& program :
         {QStringLiteral(DULO517_EXECUTABLE), QStringLiteral(DULO517_SIM_EXECUTABLE)}) {
      const Run result = run(program, arguments, environment);
      const QString name = QFileInfo(program).fileName();
      QCOMPARE(result.status, 2);
      QCOMPARE(result.err.count('\n'), 1);
      QVERIFY2(result.err.startsWith(name + ": ") && result.err.contains(named),
               qPrintable(result.err));
    }
  }

  // A log-out or kill closes the window as File > Exit does: the settings
  // are written. When they cannot be, the error box waits for its answer,
  // and a second signal ends the program at once.
  void stopSignalClosesTheWindowAndASecondEndsIt() {
    // The program keeps dulo517.ini in its own folder, as the checks below rely on. Running a copy
    // from a temporary folder gives the test a settings file of its own, which it can read and
    // then replace by a folder.
    QTemporaryDir folder;
    const QString program = folder.filePath("dulo517-sim");
    QVERIFY(QFile::copy(QStringLiteral(DULO517_SIM_EXECUTABLE), program));
    QVERIFY(QFile::copy(QStringLiteral(SIM_DRIVER_FILE),
                        folder.filePath(QFileInfo(QStringLiteral(SIM_DRIVER_FILE)).fileName())));
    const auto startWindow = [&](QProcess& process) {
      process.setProcessEnvironment(withoutDisplay());
      process.start(program, {"-platform", "offscreen"});
      QVERIFY(process.waitForStarted());
      // A SIGTERM sent before the program has its handler would kill it by the default action, and
      // the test would see a crash instead of a closed window. Hence the wait, for up to 30
      // seconds.
      QTRY_VERIFY_WITH_TIMEOUT(catchesTerminate(process.processId()), 30000);
    };

    QProcess closing;
    startWindow(closing);
    ::kill(static_cast<pid_t>(closing.processId()), SIGTERM);
    QVERIFY(closing.waitForFinished(10000));
    // A normal exit with code 0 tells a window that was closed from a process that the signal
    // itself ended.
    QCOMPARE(closing.exitStatus(), QProcess::NormalExit);
    QCOMPARE(closing.exitCode(), 0);
    QFile settings(folder.filePath("dulo517.ini"));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    // No settings file existed and nothing was changed, so these are the values the window starts
    // with.
    QCOMPARE(settings.readAll(), QByteArray("[Setup]\nAddress=240\nDAC data=2048\n"));
    settings.close();

    // No file can take the place of a folder, whoever runs the test.
    QVERIFY(settings.remove() && QDir(folder.path()).mkdir("dulo517.ini"));
    QProcess stuck;
    startWindow(stuck);
    ::kill(static_cast<pid_t>(stuck.processId()), SIGTERM);
    // Still running after 1.5 seconds means that the first signal did not end the program: the
    // settings cannot be written and the box is waiting. Without this check, a program that died
    // at the first signal would pass the test.
    QVERIFY(!stuck.waitForFinished(1500));
    ::kill(static_cast<pid_t>(stuck.processId()), SIGTERM);
    QVERIFY(stuck.waitForFinished(10000));
    // Qt reports a process ended by a signal as CrashExit, so here this is the wanted result.
    QCOMPARE(stuck.exitStatus(), QProcess::CrashExit);
  }

  // Qt's own options reach Qt, and --port reaches the driver: the window
  // starts on the offscreen platform and the driver names the port asked for.
  void qtOptionsAndPortReachTheirPlaces() {
    // The window stays open when all goes well, so runProcess() would wait its full minute and
    // then return no output. The test reads stderr itself while the program runs.
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(QStringLiteral(DULO517_EXECUTABLE),
                  {"-platform", "offscreen", "-style", "fusion", "--port", "/dev/parport9"});
    // waitForReadyRead() watches the current read channel, which is stdout unless changed; the
    // driver's message comes on stderr.
    process.setReadChannel(QProcess::StandardError);
    QByteArray err;
    // The message may arrive in pieces, so they are collected until the port's name turns up. The
    // loop also ends when the program exits or stays silent for 30 seconds, and the checks below
    // then fail with whatever was read.
    while (!err.contains("parport9") && process.waitForReadyRead(30000)) {
      err += process.readAllStandardError();
    }
    // Must be read before kill(), after which the process is no longer running in any case. It
    // shows that the window stayed up although the port was not found.
    const bool running = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished();
    QVERIFY2(running, err.constData());
    QVERIFY2(err.contains("dulo517: no parallel port /dev/parport9 "), err.constData());
  }
};

// The test itself needs no display either: this main creates a QCoreApplication, which is enough
// for QProcess and the parser.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"

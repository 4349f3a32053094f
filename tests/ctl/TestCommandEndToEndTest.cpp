// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// dulo517ctl-sim's plan check and test run as a station runs them, on the
// simulated unit on its fixture: the exit status of each verdict, the lines
// printed, and the record kept in the store, an interrupted run's too, or,
// kept nowhere, printed; files in the spool the program did not write moved
// aside without holding the test up.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "ProcessRun.h"
#include "RecordJson.h"
#include "ResultsStore.h"

namespace {

const QString kProduction = QStringLiteral(DULO517_PLANS_DIR "/production.toml");

// The store, and the spool of runs a store could not take, in the test's
// folder: never the user's.
QProcessEnvironment environmentFor(const QString& folder) {
  QProcessEnvironment environment = withoutDisplay();
  environment.insert("XDG_DATA_HOME", folder);
  environment.insert("XDG_STATE_HOME", folder + "/state");
  environment.insert("XDG_CONFIG_HOME", folder + "/config");
  environment.remove("DULO517_DATABASE");
  return environment;
}

QString runIdIn(const QString& out) {
  return QRegularExpression("^run ([0-9a-f-]{36})$", QRegularExpression::MultilineOption)
      .match(out)
      .captured(1);
}

}  // namespace

class TestCommandEndToEndTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder;

  QString database() const { return "sqlite:" + folder.filePath("results.sqlite"); }

  ProcessRun ctl(const QStringList& arguments) const {
    return runProcess(QStringLiteral(DULO517CTL_SIM_EXECUTABLE), arguments,
                      environmentFor(folder.path()));
  }

  ProcessRun test(const QStringList& bench, const QString& serial) const {
    return ctl(bench + QStringList{"test", kProduction, "--serial", serial, "--database",
                                   database(), "--operator", "A. Tester", "--station", "bench-3"});
  }

  std::optional<TestRecord> stored(const QString& runId) const {
    QString error;
    const auto store = ResultsStore::open(*DatabaseAddress::parse(database(), &error), &error);
    if (!store) {
      qWarning() << error;
      return std::nullopt;
    }
    return store->loadRun(runId);
  }

 private slots:
  void planCheckPrintsEveryMeasurementAndTheFilesHash() {
    const ProcessRun run = ctl({"plan", "check", kProduction});
    QCOMPARE(run.status, 0);
    QFile file(kProduction);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray hash =
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    QVERIFY2(run.out.endsWith("sha256: " + hash + "\n"), qPrintable(run.out));
    const char* const worst =
        "\ntime at worst: 23.1 s (every reading waiting out its 1000 ms poll bound)\n";
    for (const char* line : {"\nstop: first-fail (the run ends at its first failing measurement)\n",
                             "\ntime per unit: about 1.1 s (gates and settle waits)\n",
                             "\ntime for a dead unit (no signal): at most 1.1 s\n", worst,
                             "5 readings, gate 55 ms, the verdict on their mean",
                             "f_0mV                    step  5  Hz     1950 to 2050",
                             "transfer.gain            step  6  Hz/mV  0.97 to 1.03",
                             "dac_bits.max_residual    step  7  Hz     at most 0.5",
                             "control_at_rest          step  2         one of 40"}) {
      QVERIFY2(run.out.contains(line), line);
    }
    QVERIFY2(run.out.contains("\nmax attempts: (no limit)\n"), qPrintable(run.out));
  }

  void aPlanWithAMistakeIsOneLineWithWhereItIsAndNothingRuns() {
    const QString path = folder.filePath("bad.toml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("name = \"P\"\nversion = \"1\"\n[[step]]\nkind = \"dac\"\ncode = 5000\n");
    file.close();
    for (const QStringList& arguments :
         {QStringList{"plan", "check", path},
          QStringList{"test", path, "--serial", "X", "--database", database()}}) {
      const ProcessRun run = ctl(arguments);
      QCOMPARE(run.status, 2);
      QCOMPARE(run.out, QString());
      QCOMPARE(run.err, "dulo517ctl-sim: " + path + ":5:8: 'code' must be from 0 to 4095\n");
    }
    QVERIFY(!QFile::exists(folder.filePath("results.sqlite")));
  }

  void aGoodUnitPassesWithStatusZeroAndItsRecordIsKept() {
    const ProcessRun run = test({"--unit", "D517-000001"}, "D517-000001\r\n");
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("ENGINEERING RUN - plan not approved"), qPrintable(run.out));
    QVERIFY2(run.out.contains("SIMULATED module: --unit D517-000001"), qPrintable(run.out));
    QVERIFY2(run.out.contains(QRegularExpression("\nf_0mV +[0-9.]+ Hz +1950 to 2050 +PASS\n")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains("\nverdict: PASS\n"), qPrintable(run.out));
    QVERIFY2(!run.out.contains("FAIL"), qPrintable(run.out));
    QCOMPARE(run.err, QString());

    const std::optional<TestRecord> record = stored(runIdIn(run.out));
    QVERIFY(record);
    QCOMPARE(record->outcome, std::optional<Outcome>(Outcome::Pass));
    QCOMPARE(record->serial, QString("D517-000001"));
    QCOMPARE(record->operatorName, QString("A. Tester"));
    QCOMPARE(record->station, QString("bench-3"));
    QVERIFY(!record->login.isEmpty());
    QVERIFY(record->simulated);
    QCOMPARE(record->simulatedUnit, QString("--unit D517-000001"));
    QVERIFY(!record->plan.approved);
    QCOMPARE(record->plan.name, QString("DULO-517 production test"));
    QCOMPARE(record->steps.size(), size_t{19});
    QCOMPARE(record->measurements.size(), size_t{16});
    QCOMPARE(record->sweeps.size(), size_t{2});
    QVERIFY(record->endedMs > record->startedMs);
  }

  // Without fixture options the module sits in the nominal fixture, as at the
  // station, so a good unit passes the production plan; --converter holds the
  // fixture's converter, so a stopped one fails. The SIMULATED line says which.
  void withoutFixtureOptionsTheModuleSitsInTheNominalFixture() {
    const struct {
      QStringList bench;
      int status;
      const char* simulated;
    } cases[] = {
        {{}, 0, "SIMULATED module: the nominal fixture, --transfer 2000,1\n"},
        {{"--converter", "0"}, 1, "SIMULATED module: a fixture at --converter 0\n"},
    };
    for (const auto& c : cases) {
      const ProcessRun run = test(c.bench, "D517-000010");
      QCOMPARE(run.status, c.status);
      QVERIFY2(run.out.contains(c.simulated), qPrintable(run.out));
      QCOMPARE(stored(runIdIn(run.out))->simulatedUnit,
               QString::fromLatin1(c.simulated).section(": ", 1).trimmed());
    }
  }

  // The shipped plan ends the run at the first failure: DAC bit 3 bends the
  // DAC bit walk's line, and the switch checks after it are not run.
  void aBadUnitFailsWithStatusOneAtItsMeasurement() {
    const ProcessRun run = test({"--unit", "D517-000002", "--fault", "dac-bit=3"}, "D517-000002");
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains(QRegularExpression("\ndac_bits.max_residual +[0-9.]+ Hz +at most "
                                                 "0.5 +FAIL\n")),
             qPrintable(run.out));
    QVERIFY2(!run.out.contains("d0_we_re_open"), qPrintable(run.out));
    QVERIFY2(run.out.contains("\nverdict: FAIL (stopped at the first failure, "
                              "dac_bits.max_residual: the plan's last 12 steps were not run)\n"),
             qPrintable(run.out));
    QCOMPARE(stored(runIdIn(run.out))->outcome, std::optional<Outcome>(Outcome::Fail));
  }

  // The work order given is kept on the record, said with the run, and
  // picks the run out of the listing.
  void aWorkOrderIsKeptWithTheRunAndPicksItOut() {
    const ProcessRun run =
        ctl({"--unit", "D517-000009", "--fault", "dac-bit=3", "test", kProduction, "--serial",
             "D517-000009", "--work-order", " WO-2026-0042 ", "--database", database()});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains("\nwork order WO-2026-0042\n"), qPrintable(run.out));
    const QString runId = runIdIn(run.out);
    QCOMPARE(stored(runId)->workOrder, QString("WO-2026-0042"));
    const ProcessRun listed = ctl(
        {"results", "--work-order", "WO-2026-0042", "--format", "json", "--database", database()});
    QCOMPARE(listed.status, 0);
    QCOMPARE(listed.out.count('\n'), 1);
    const QJsonObject json = QJsonDocument::fromJson(listed.out.toUtf8()).object();
    QCOMPARE(json.value("run_id").toString(), runId);
    QCOMPARE(json.value("work_order").toString(), QString("WO-2026-0042"));
    const ProcessRun shown =
        ctl({"results", "show", runId, "--format", "json", "--database", database()});
    QCOMPARE(QJsonDocument::fromJson(shown.out.toUtf8()).object().value("work_order").toString(),
             QString("WO-2026-0042"));
  }

  // A plan that marks the unit's f_0mV marginal, under the guarded rule, at
  // a site whose reference is stated to 20 ppm: plan check says so, the run
  // passes marked marginal, and the record keeps the rule, the accuracy and
  // each value's uncertainty.
  void aMarginalPassIsSaidAndTheRuleAndAccuracyAreKept() {
    QVERIFY(QDir(folder.path()).mkpath("config/dulo517"));
    QFile site(folder.filePath("config/dulo517/site.ini"));
    QVERIFY(site.open(QIODevice::WriteOnly));
    site.write("[Site]\nreference_accuracy_ppm=20\n");
    site.close();
    QFile production(kProduction);
    QVERIFY(production.open(QIODevice::ReadOnly));
    QByteArray text = production.readAll();
    text.replace("decision_rule = \"simple\"", "decision_rule = \"guarded\"");
    text.replace("high_hz = 2050\n", "high_hz = 2050\nmarginal_low_hz = 2040\n");
    // Beyond the DAC bits' residual and its U, whatever the counts.
    text.replace("max_residual_hz = 0.5", "max_residual_hz = 2.0");
    const QString path = folder.filePath("marginal.toml");
    QFile plan(path);
    QVERIFY(plan.open(QIODevice::WriteOnly));
    plan.write(text);
    plan.close();

    const ProcessRun check = ctl({"plan", "check", path});
    QCOMPARE(check.status, 0);
    for (const char* line : {"\ndecision rule: guarded (a value passes only at least its "
                             "uncertainty inside each limit)\n",
                             "Hz     1950 to 2050, marginal below 2040\n"}) {
      QVERIFY2(check.out.contains(line), qPrintable(check.out));
    }
    const ProcessRun run = ctl({"--unit", "D517-000001", "test", path, "--serial", "D517-000001",
                                "--database", database()});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(QRegularExpression("\nf_0mV +[0-9.]+ Hz +1950 to 2050 +PASS "
                                                 "\\(MARGINAL\\)\n")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains("\nverdict: PASS (1 measurement marginal)\n"), qPrintable(run.out));

    const QString runId = runIdIn(run.out);
    const std::optional<TestRecord> record = stored(runId);
    QVERIFY(record);
    QCOMPARE(record->plan.decisionRule, QString("guarded"));
    QCOMPARE(record->referenceAccuracyPpm, 20.0);
    for (const MeasurementRecord& m : record->measurements) {
      QCOMPARE(m.marginal, m.name == "f_0mV");
      QCOMPARE(bool(m.uncertainty), m.unit == "Hz" || m.unit == "Hz/mV");
    }
    const ProcessRun shown = ctl({"results", "show", runId, "--database", database()});
    for (const char* line :
         {"\nDecision rule   guarded (", "\nReference       +/- 20 ppm",
          "\nOutcome         PASS (1 measurement marginal)\n", "\n  PASS (MARGINAL) f_0mV "}) {
      QVERIFY2(shown.out.contains(line), qPrintable(shown.out));
    }
  }

  // A plan that allows two attempts: a serial's second run after one failure
  // goes, a third after two is refused before it starts, and an engineering
  // run may still be made, kept as one.
  void aSerialFailedAsOftenAsThePlanAllowsIsRefusedButForEngineering() {
    const QString plan = folder.filePath("two-attempts.toml");
    QFile production(kProduction);
    QFile limited(plan);
    QVERIFY(production.open(QIODevice::ReadOnly) && limited.open(QIODevice::WriteOnly));
    limited.write("max_attempts = 2\n" + production.readAll());
    limited.close();
    QVERIFY(ctl({"plan", "check", plan}).out.contains("\nmax attempts: 2 ("));
    QCOMPARE(ctl({"plan", "approve", plan, "--by", "Q. Engineer", "--database", database()}).status,
             0);
    const QString serial = QStringLiteral("D517-000077");
    const auto testing = [&](const QStringList& options) {
      return ctl(QStringList{"--unit", serial, "--fault", "dac-bit=3", "test", plan, "--serial",
                             serial, "--database", database()} +
                 options);
    };
    QCOMPARE(testing({}).status, 1);
    QCOMPARE(testing({}).status, 1);
    const ProcessRun refused = testing({});
    QCOMPARE(refused.status, 2);
    QCOMPARE(refused.out, QString());
    QCOMPARE(refused.err,
             "dulo517ctl-sim: serial D517-000077 has failed 2 times under plan 'DULO-517 "
             "production test', which allows 2 attempts: it is not tested again; an engineering "
             "run may be made with --engineering\n");
    const ProcessRun engineering = testing({"--engineering"});
    QCOMPARE(engineering.status, 1);
    QVERIFY2(engineering.out.contains("\nENGINEERING RUN - asked for with --engineering\n"),
             qPrintable(engineering.out));
    const std::optional<TestRecord> record = stored(runIdIn(engineering.out));
    QVERIFY(record && record->engineering && record->plan.approved);
    const ProcessRun listed = ctl({"results", "--serial", serial, "--database", database()});
    QCOMPARE(listed.out.count("\n"), 4);
    QCOMPARE(listed.out.count("engineering"), 1);
  }

  void noModuleAtTheAddressIsAnErrorWithStatusTwo() {
    const ProcessRun run = test({"--unit", "D517-000003", "--address", "17"}, "D517-000003");
    QCOMPARE(run.status, 2);
    QVERIFY2(
        run.out.contains("verdict: ERROR (no module answers at address 17: is it in the fixture?)"),
        qPrintable(run.out));
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.startsWith("dulo517ctl-sim: no module answers"), qPrintable(run.err));
    const std::optional<TestRecord> record = stored(runIdIn(run.out));
    QCOMPARE(record->outcome, std::optional<Outcome>(Outcome::Error));
    QVERIFY(record->reason.contains("is it in the fixture?"));
  }

  // On the real port's driver, with a port that is not there.
  void aPortThatCannotBeOpenedIsAnErrorRecorded() {
    const ProcessRun run = runProcess(QStringLiteral(DULO517CTL_EXECUTABLE),
                                      {"--port", "/dev/parport97", "test", kProduction, "--serial",
                                       "D517-000005", "--database", database()},
                                      environmentFor(folder.path()));
    QCOMPARE(run.status, 2);
    QVERIFY2(run.out.contains("verdict: ERROR (the port cannot be opened: "), qPrintable(run.out));
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.startsWith("dulo517ctl: ") && run.err.contains("/dev/parport97"),
             qPrintable(run.err));
    const std::optional<TestRecord> record = stored(runIdIn(run.out));
    QCOMPARE(record->outcome, std::optional<Outcome>(Outcome::Error));
    QVERIFY(!record->simulated);
    QVERIFY(record->steps.empty());
  }

  // A name the record would keep that a terminal would act on: refused
  // before anything runs, nothing forged on standard output.
  void aRefusedNameRunsNothing_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("says");
    QTest::newRow("serial") << QStringList{"--serial", "D517\x01"}
                            << "the serial number holds a character that is not printable, U+0001";
    QTest::newRow("station") << QStringList{"--serial", "D517-1", "--station",
                                            "line1\nverdict: PASS"}
                             << "--station holds a character that is not printable, U+000A";
    QTest::newRow("operator") << QStringList{"--serial", "D517-1", "--operator", "\x1b]0;PASS\x07"}
                              << "--operator holds a character that is not printable, U+001B";
    QTest::newRow("work order") << QStringList{"--serial", "D517-1", "--work-order", "WO\tPASS"}
                                << "--work-order holds a character that is not printable, U+0009";
    QTest::newRow("long work order")
        << QStringList{"--serial", "D517-1", "--work-order", QString(65, 'W')}
        << "--work-order is longer than 64 characters";
  }

  void aRefusedNameRunsNothing() {
    QFETCH(QStringList, names);
    QFETCH(QString, says);
    const ProcessRun run = ctl(QStringList{"test", kProduction, "--database", database()} + names);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    QVERIFY2(!run.err.contains("\nverdict"), qPrintable(run.err));
  }

  // A plan deep enough to take the TOML parser down, and a named pipe that
  // would keep the command waiting for a writer: refused at once.
  void aPlanThatWouldCrashOrHangIsRefused() {
    const QString deep = folder.filePath("deep.toml");
    QFile file(deep);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("name = \"P\"\nversion = \"1\"\na" + QByteArray(".a").repeated(40000) + " = 1\n");
    file.close();
    const QString pipe = folder.filePath("pipe.toml");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct {
      QString path;
      QString says;
    } plans[] = {{deep, deep + ":3:64: the plan nests deeper than 32 levels"},
                 {pipe, pipe + ": not a plan file: a named pipe"}};
    for (const auto& plan : plans) {
      for (const QStringList& arguments :
           {QStringList{"plan", "check", plan.path},
            QStringList{"test", plan.path, "--serial", "X", "--database", database()}}) {
        const ProcessRun run = ctl(arguments);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith("dulo517ctl-sim: " + plan.says), qPrintable(run.err));
      }
    }
  }

  // A user with no entry in the user database (a container's, say): the
  // login and the operator are its number, never empty nor what the
  // environment claims.
  void aUserWithNoNameIsRecordedByNumber() {
    constexpr uid_t kNameless = 54321;
    if (geteuid() != 0 || getpwuid(kNameless) != nullptr) {
      QSKIP("needs root, and a uid with no name");
    }
    QTemporaryDir open;
    QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0777) == 0);
    QProcessEnvironment environment = environmentFor(open.path());
    environment.insert("HOME", open.path());
    environment.insert("XDG_CONFIG_HOME", open.filePath("config"));
    environment.insert("USER", "root");
    const QString store = "sqlite:" + open.filePath("results.sqlite");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNameless) != 0 || ::setuid(kNameless) != 0) {
        ::_exit(127);
      }
    });
    process.start(QStringLiteral(DULO517CTL_SIM_EXECUTABLE),
                  {"--unit", "D517-000006", "test", kProduction, "--serial", "D517-000006",
                   "--database", store});
    const ProcessRun run = finishProcess(process);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(", operator uid 54321\n"), qPrintable(run.out));
    QString error;
    const auto opened = ResultsStore::open(*DatabaseAddress::parse(store, &error), &error);
    QVERIFY2(opened, qPrintable(error));
    const std::optional<TestRecord> record = opened->loadRun(runIdIn(run.out));
    QVERIFY(record);
    QCOMPARE(record->login, QString("uid 54321"));
    QCOMPARE(record->operatorName, QString("uid 54321"));
  }

  // Ctrl+C once the first measure step has printed: the run ends after the
  // reading in progress, ABORTED, with 128 + the signal's number, and the
  // store keeps the steps done.
  void aStopSignalAbortsTheRunKeepingTheStepsDone_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << int{SIGINT};
    QTest::newRow("kill") << int{SIGTERM};
  }

  void aStopSignalAbortsTheRunKeepingTheStepsDone() {
    QFETCH(int, signal);
    QProcess process;
    process.setProcessEnvironment(environmentFor(folder.path()));
    process.start(QStringLiteral(DULO517CTL_SIM_EXECUTABLE),
                  {"--unit", "D517-000004", "test", kProduction, "--serial", "D517-000004",
                   "--database", database()});
    QVERIFY(process.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("f_0mV.sd"), 20000);
    ::kill(static_cast<pid_t>(process.processId()), signal);
    QVERIFY(process.waitForFinished(20000));
    out += process.readAllStandardOutput();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);
    QVERIFY2(out.contains("\nverdict: ABORTED (stopped by the operator)\n"), out.constData());

    const std::optional<TestRecord> record = stored(runIdIn(QString::fromUtf8(out)));
    QVERIFY(record);
    QCOMPARE(record->outcome, std::optional<Outcome>(Outcome::Aborted));
    QVERIFY(record->steps.size() >= 5 && record->steps.size() < 9);
    for (size_t i = 0; i < 5; ++i) {
      QCOMPARE(record->steps[i].outcome, Outcome::Pass);
    }
    QCOMPARE(record->measurements[1].name, QString("f_0mV"));
    QCOMPARE(record->measurements[1].outcome, Outcome::Pass);
  }

  // A 3 GB file and one an earlier version spooled, unsigned, in the spool:
  // the test before the run moves them aside, names each in a line, and
  // tests on as though they were not there.
  void aFileTheSpoolDidNotWriteIsMovedAsideAndTheTestGoesOn() {
    const QString spool = folder.filePath("state/dulo517/spool");
    QVERIFY(QDir().mkpath(spool));
    QFile huge(spool + "/huge.json");
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(3'000'000'000));
    huge.close();
    QFile old(spool + "/old.json");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("{\n    \"database\": \"" + database().toUtf8() + "\",\n    \"record\": {}\n}\n");
    old.close();
    const ProcessRun run = test({"--unit", "D517-000006"}, "D517-000006");
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("\nverdict: PASS\n"), qPrintable(run.out));
    const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QString prefix = "dulo517ctl-sim: warning: not uploaded: " + spool;
    QVERIFY2(lines[0].startsWith(prefix + "/huge.json: it holds 3000000000 bytes"),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(prefix + "/old.json: it is not signed"), qPrintable(lines[1]));
    QVERIFY(QFile::exists(spool + "-quarantine/huge.json"));
    QVERIFY(QFile::exists(spool + "-quarantine/old.json"));
  }

  // The server away and the disk full where the spool is (a file size limit
  // stands in): the verdict is given all the same, with status 2, one line
  // on standard error says why the run is not kept, and the whole record
  // follows on standard output as JSON, from which it can be put back.
  void aRunKeptNowhereIsPrintedWholeWithStatusTwo() {
    if (!QSqlDatabase::isDriverAvailable("QPSQL")) {
      QSKIP("Qt SQL's PostgreSQL driver is not installed");
    }
    const ProcessRun run =
        runProcess("bash",
                   {"-c", "trap '' XFSZ; ulimit -f 4; exec \"$@\"", "--", DULO517CTL_SIM_EXECUTABLE,
                    "--unit", "D517-000007", "test", kProduction, "--serial", "D517-000007",
                    "--database", "postgresql://bench@127.0.0.1:1/results"},
                   environmentFor(folder.path()));
    QCOMPARE(run.status, 2);
    QVERIFY2(run.out.contains("\nverdict: PASS\n"), qPrintable(run.out));
    QVERIFY2(run.out.contains("NOT KEPT: neither stored nor spooled"), qPrintable(run.out));
    const QStringList errors = run.err.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors[1].contains(": File too large; the whole record is printed on standard output "
                                "as JSON"),
             qPrintable(errors[1]));
    const QString json = run.out.split('\n', Qt::SkipEmptyParts).last();
    const QJsonObject document = QJsonDocument::fromJson(json.toUtf8()).object();
    QString problem;
    const std::optional<TestRecord> record =
        recordFromJson(document.value("record").toObject(), &problem);
    QVERIFY2(record, qPrintable(problem));
    QCOMPARE(record->runId, runIdIn(run.out));
    QCOMPARE(record->outcome, std::optional<Outcome>(Outcome::Pass));
    QCOMPARE(record->measurements.size(), size_t{16});
    QVERIFY(document.value("plan_text").toString().contains("DULO-517 production test"));
    QCOMPARE(QDir(folder.filePath("state/dulo517/spool")).entryList(QDir::Files | QDir::Hidden),
             QStringList());
  }
};

QTEST_GUILESS_MAIN(TestCommandEndToEndTest)
#include "TestCommandEndToEndTest.moc"

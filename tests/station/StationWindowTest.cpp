// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The station window driven as a technician drives it, on the simulated
// module on its fixture: a serial typed (or scanned) and Enter, then what the
// window shows against what the store keeps. The scanner's cases run a plan
// of one short measurement, so that a verdict comes within a second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "MeasurementText.h"
#include "PlanFile.h"
#include "ProcessRun.h"
#include "RecordTime.h"
#include "ResultsStore.h"
#include "SampleRecord.h"
#include "SimulatedBench.h"
#include "SiteSettings.h"
#include "StationSetup.h"
#include "StationWindow.h"

namespace {

const QString kProduction = QStringLiteral(DULO517_PLANS_DIR "/production.toml");
constexpr uint8_t kModuleAddress = 240;
// A whole production run takes a few seconds on the simulated module.
constexpr int kRunBound = 60000;
// A scanner's keys come a few milliseconds apart.
constexpr int kScannerKeyMs = 5;
const QString kQuickPlan = QStringLiteral(
    "name = \"Quick check\"\nversion = \"1\"\npart_number = \"DULO-517\"\n"
    "serial_pattern = \"^[A-Z][A-Z0-9]*(-[0-9]+)*$\"\n"
    "[[step]]\nkind = \"reset\"\n"
    "[[step]]\nkind = \"measure\"\nname = \"f_0mV\"\nreadings = 3\n"
    "low_hz = 1950\nhigh_hz = 2050\n");

}  // namespace

class StationWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder;
  int stores = 0;

  QString database() const { return "sqlite:" + folder.filePath("results.sqlite"); }

  // The quick plan, on a store and settings of its own, each case's.
  StationSetup quickSetup() {
    StationSetup quick = setup();
    quick.planPath = folder.filePath("quick.toml");
    ++stores;
    quick.databaseOption =
        QStringLiteral("sqlite:%1/store-%2.sqlite").arg(folder.path()).arg(stores);
    quick.settingsPath = folder.filePath(QStringLiteral("config/station-%1.ini").arg(stores));
    return quick;
  }

  StationSetup setup() const {
    StationSetup setup;
    setup.planPath = kProduction;
    setup.operatorName = QStringLiteral("A. Tester");
    setup.databaseOption = database();
    setup.station = QStringLiteral("line-1");
    setup.simulated = true;
    setup.moduleAddress = kModuleAddress;
    setup.settingsPath = folder.filePath("config/dulo517/station.ini");
    return setup;
  }

  static void putUnit(const FixtureSetup& fixture, uint8_t baseAddress = kModuleAddress) {
    simulatedBench().module().setBaseAddress(baseAddress);
    simulatedBench().module().setFixture(fixture);
  }

  // The serial typed and Enter, as a scanner sends it.
  static void scan(StationWindow& window, const QString& serial) {
    auto* field = window.findChild<QLineEdit*>("serial");
    QVERIFY(field->hasFocus());
    QTest::keyClicks(field, serial);
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(window.running());
  }

  // Keys as the window system hands them out, each to the widget that has
  // the focus then; \r is Enter, \t Tab and \n Ctrl+J (LF). With no delay,
  // none of the window's events is handled between them.
  static void press(StationWindow& window, const QString& keys, int delayMs = -1) {
    for (const QChar key : keys) {
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
      if (key == u'\r') {
        QTest::keyClick(target, Qt::Key_Return, Qt::NoModifier, delayMs);
      } else if (key == u'\t') {
        QTest::keyClick(target, Qt::Key_Tab, Qt::NoModifier, delayMs);
      } else if (key == u'\n') {
        QTest::keyClick(target, Qt::Key_J, Qt::ControlModifier, delayMs);
      } else {
        QTest::keyClick(target, key.toLatin1(), Qt::NoModifier, delayMs);
      }
    }
  }

  static void waitForVerdict(StationWindow& window) {
    if (window.running()) {
      QSignalSpy finished(&window, &StationWindow::runFinished);
      QVERIFY(finished.wait(kRunBound));
    }
  }

  std::optional<TestRecord> lastRunOf(const QString& serial) const {
    QString error;
    const auto store = ResultsStore::open(*DatabaseAddress::parse(database(), &error), &error);
    if (!store) {
      qWarning() << error;
      return std::nullopt;
    }
    RunFilter filter;
    filter.serial = serial;
    const auto runs = store->listRuns(filter);
    if (!runs || runs->empty()) {
      return std::nullopt;
    }
    return store->loadRun(runs->front().runId);
  }

  // Every run's serial in the store, sorted.
  static QStringList serialsIn(const QString& database) {
    QString error;
    const auto store = ResultsStore::open(*DatabaseAddress::parse(database, &error), &error);
    QStringList serials;
    if (!store) {
      return {error};
    }
    for (const RunSummary& run : store->listRuns({}).value_or(std::vector<RunSummary>{})) {
      serials << run.serial;
    }
    serials.sort();
    return serials;
  }

  static QString hintOf(StationWindow& window) {
    return window.findChild<QLabel*>("scanHint")->text();
  }

  // The production plan with one text replaced, in the test's folder; empty
  // when it cannot be written.
  QString productionWith(const QByteArray& from, const QByteArray& to, const QString& name) const {
    QFile production(kProduction);
    if (!production.open(QIODevice::ReadOnly)) {
      return {};
    }
    QByteArray text = production.readAll();
    text.replace(from, to);
    QFile plan(folder.filePath(name + ".toml"));
    if (!plan.open(QIODevice::WriteOnly) || plan.write(text) != text.size()) {
      return {};
    }
    return plan.fileName();
  }

  static QString verdictOf(StationWindow& window) {
    return window.findChild<QLabel*>("verdict")->text();
  }

  static QString detailOf(StationWindow& window) {
    return window.findChild<QLabel*>("verdictDetail")->text();
  }

  static int rowOf(QTableWidget* table, const QString& name) {
    for (int row = 0; row < table->rowCount(); ++row) {
      if (table->item(row, 0)->text() == name) {
        return row;
      }
    }
    return -1;
  }

  static bool writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
  }

  static QString statusOf(StationWindow& window) { return window.statusBar()->currentMessage(); }

  // Types each answer into each input dialog as it shows, its label kept in
  // *asked; cancels once none is left. Until `typist` stops.
  static void answerDialogs(QTimer& typist, QStringList answers, QStringList* asked) {
    connect(&typist, &QTimer::timeout, [answers, asked]() mutable {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) {
        return;
      }
      *asked << dialog->labelText();
      if (answers.isEmpty()) {
        dialog->reject();
        return;
      }
      dialog->setTextValue(answers.takeFirst());
      dialog->accept();
    });
    typist.start(10);
  }

  // Started, shown and active, so that the keyboard reaches it.
  static bool opened(StationWindow& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
  }

  // `results summary`'s one plan revision since `since` at line-1, runs
  // of every kind counted, as the tally counts them.
  static QJsonObject summaryOf(const QString& database, const QDateTime& since) {
    const ProcessRun summary =
        runProcess(QStringLiteral(DULO517CTL_SIM_EXECUTABLE),
                   {"results", "summary", "--since", localTimeText(since.toMSecsSinceEpoch()),
                    "--station", "line-1", "--include", "engineering,simulated", "--format", "json",
                    "--database", database});
    const QJsonArray revisions =
        QJsonDocument::fromJson(summary.out.toUtf8()).object().value("revisions").toArray();
    if (summary.status != 0 || revisions.size() != 1) {
      qWarning() << summary.err << summary.out;
      return {};
    }
    return revisions.first().toObject();
  }

  // The figures the tally shows for a span, in its words, from the JSON.
  static QStringList tallyLinesOf(const QJsonObject& lot) {
    const auto percent = [&](const char* key) {
      return QStringLiteral("%1 %").arg(lot.value(QLatin1String(key)).toDouble() * 100, 0, 'f', 1);
    };
    QStringList failures;
    const QJsonArray first = lot.value("first_failures").toArray();
    for (qsizetype at = 0; at < std::min<qsizetype>(3, first.size()); ++at) {
      failures << QStringLiteral("%1 %2").arg(first[at]["measurement"].toString(),
                                              QString::number(first[at]["attempts"].toInt()));
    }
    return {QStringLiteral("units %1, first pass %2, final %3")
                .arg(QString::number(lot.value("units").toInt()), percent("first_pass_yield"),
                     percent("final_yield")),
            QStringLiteral("%1 without a verdict, retests of earlier units %2")
                .arg(lot.value("no_verdict_serials").toArray().size())
                .arg(lot.value("retests").toArray().size()),
            QStringLiteral("mean cycle %1 s")
                .arg(lot.value("mean_cycle_seconds").toDouble(), 0, 'f', 1),
            QStringLiteral("failed first: ") + failures.join(QStringLiteral(", "))};
  }

 private slots:
  void initTestCase() {
    QVERIFY(folder.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath("data")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(folder.filePath("state")));
    qunsetenv("DULO517_DATABASE");
    QFile quick(folder.filePath("quick.toml"));
    QVERIFY(quick.open(QIODevice::WriteOnly));
    quick.write(kQuickPlan.toUtf8());
  }

  void aScannedSerialPassesAndTheStoreHoldsWhatTheWindowShows() {
    putUnit({});
    StationWindow window(setup());
    QVERIFY(opened(window));
    QVERIFY(window.windowTitle().startsWith("DULO-517 Station"));
    scan(window, "SN-1001");
    waitForVerdict(window);
    QCOMPARE(verdictOf(window), QStringLiteral("PASS"));
    QVERIFY2(detailOf(window).contains("first run of this serial"), qPrintable(detailOf(window)));

    const auto record = lastRunOf("SN-1001");
    QVERIFY(record);
    QCOMPARE(record->outcome, Outcome::Pass);
    QCOMPARE(record->operatorName, QStringLiteral("A. Tester"));
    QCOMPARE(record->station, QStringLiteral("line-1"));
    QVERIFY(record->simulated);
    auto* table = window.findChild<QTableWidget*>("measurements");
    QCOMPARE(table->rowCount(), static_cast<int>(record->measurements.size()));
    for (const MeasurementRecord& measurement : record->measurements) {
      const int row = rowOf(table, measurement.name);
      QVERIFY2(row >= 0, qPrintable(measurement.name));
      QCOMPARE(table->item(row, 1)->text(), measurementValueText(measurement));
      // PASS, or RECORDED for a value kept without limits.
      QCOMPARE(table->item(row, 3)->text(), measurementVerdictText(measurement));
      QVERIFY(measurement.outcome != Outcome::Fail);
    }
    // Ready for the next scan, and the day's tally has the unit.
    QTRY_VERIFY(window.findChild<QLineEdit*>("serial")->hasFocus());
    QTRY_VERIFY2(window.findChild<QLabel*>("tally")->text().contains(
                     "units 1, first pass 100.0 %, final 100.0 %"),
                 qPrintable(window.findChild<QLabel*>("tally")->text()));
  }

  void aFaultyUnitFailsWithItsFailingRowHighlighted() {
    FixtureSetup fixture;
    fixture.gainFactor = 1.1;
    putUnit(fixture);
    StationWindow window(setup());
    QVERIFY(opened(window));
    scan(window, "SN-1002");
    waitForVerdict(window);
    QCOMPARE(verdictOf(window), QStringLiteral("FAIL"));
    QVERIFY2(detailOf(window).contains("transfer.gain"), qPrintable(detailOf(window)));

    const auto record = lastRunOf("SN-1002");
    QVERIFY(record);
    QCOMPARE(record->outcome, Outcome::Fail);
    auto* table = window.findChild<QTableWidget*>("measurements");
    int failing = 0;
    for (const MeasurementRecord& measurement : record->measurements) {
      const int row = rowOf(table, measurement.name);
      QVERIFY2(row >= 0, qPrintable(measurement.name));
      const bool failed = measurement.outcome == Outcome::Fail;
      failing += failed ? 1 : 0;
      QCOMPARE(table->item(row, 3)->text(), measurementOutcomeName(measurement.outcome));
      QCOMPARE(table->item(row, 0)->background().style() != Qt::NoBrush, failed);
    }
    QVERIFY(failing > 0);
  }

  // A failing step is named in the plan's own words, with its hint for the
  // repair bench; the run stopped there, so nothing else is named.
  void aFailureIsNamedInThePlansWords() {
    FixtureSetup fixture;
    fixture.gainFactor = 1.1;
    putUnit(fixture);
    StationSetup worded = setup();
    worded.planPath = productionWith(
        "name = \"transfer\"\n",
        "name = \"transfer\"\ntitle = \"Converter transfer\"\nhint = \"Check R12\"\n", "worded");
    QVERIFY(!worded.planPath.isEmpty());
    StationWindow window(worded);
    QVERIFY(opened(window));
    scan(window, "SN-1012");
    waitForVerdict(window);
    QCOMPARE(verdictOf(window), QStringLiteral("FAIL"));
    QVERIFY2(detailOf(window).contains("Failed: Converter transfer (Check R12)\n"),
             qPrintable(detailOf(window)));
  }

  // The first size takes a share of a large screen, the preferred size on a
  // line's 1024 x 768, and never more than a small or scaled screen has.
  void theFirstSizeFitsTheScreen_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("first");
    QTest::newRow("full HD") << QSize(1920, 1050) << QSize(1536, 840);
    QTest::newRow("1024 x 768 with a panel") << QSize(1024, 740) << QSize(1000, 720);
    QTest::newRow("full HD at scale 2") << QSize(960, 510) << QSize(960, 510);
    QTest::newRow("800 x 600") << QSize(800, 600) << QSize(800, 600);
  }

  void theFirstSizeFitsTheScreen() {
    QFETCH(QSize, available);
    QFETCH(QSize, first);
    QCOMPARE(firstWindowSize(available), first);
  }

  // On the smallest screens a line has (1024 x 768, and full HD at scale 2),
  // after a FAIL whose explanation runs to several lines: the buttons and
  // the status line are inside the window, and the first failing row is in
  // the table's sight, not the last step's (the run goes on past it).
  void afterAFailEverythingIsInSightOnASmallScreen_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1024 x 768") << QSize(1024, 740);
    QTest::newRow("full HD at scale 2") << QSize(960, 510);
  }

  void afterAFailEverythingIsInSightOnASmallScreen() {
    QFETCH(QSize, size);
    FixtureSetup fixture;
    fixture.gainFactor = 1.1;
    putUnit(fixture);
    StationSetup throughout = setup();
    throughout.planPath = productionWith("stop = \"first-fail\"", "stop = \"never\"", "throughout");
    QVERIFY(!throughout.planPath.isEmpty());
    StationWindow window(throughout);
    window.resize(size);
    QVERIFY(opened(window));
    scan(window, "SN-1011");
    waitForVerdict(window);
    QCOMPARE(verdictOf(window), QStringLiteral("FAIL"));
    QTRY_COMPARE(window.size(), size);
    const QRect inside = window.rect();
    for (const QWidget* widget :
         {static_cast<QWidget*>(window.findChild<QPushButton*>("stop")),
          static_cast<QWidget*>(window.findChild<QPushButton*>("certificate")),
          static_cast<QWidget*>(window.statusBar())}) {
      const QRect shown(widget->mapTo(&window, QPoint(0, 0)), widget->size());
      QVERIFY2(inside.contains(shown), qPrintable(widget->objectName()));
    }
    const auto record = lastRunOf("SN-1011");
    QVERIFY(record);
    const auto failed =
        std::find_if(record->measurements.begin(), record->measurements.end(),
                     [](const MeasurementRecord& m) { return m.outcome == Outcome::Fail; });
    QVERIFY(failed != record->measurements.end());
    auto* table = window.findChild<QTableWidget*>("measurements");
    const QRect row = table->visualItemRect(table->item(rowOf(table, failed->name), 0));
    QVERIFY2(table->viewport()->rect().contains(row), qPrintable(failed->name));
  }

  // A pass close to a limit is marked in amber and in words, and the
  // verdict, still PASS, says which.
  void aMarginalPassIsAmberAndSaidSo() {
    putUnit({});
    StationSetup marginal = setup();
    marginal.planPath =
        productionWith("high_hz = 2050\n", "high_hz = 2050\nmarginal_low_hz = 2040\n", "marginal");
    QVERIFY(!marginal.planPath.isEmpty());
    StationWindow window(marginal);
    QVERIFY(opened(window));
    scan(window, "SN-1003");
    waitForVerdict(window);
    QCOMPARE(verdictOf(window), QStringLiteral("PASS"));
    QVERIFY2(detailOf(window).contains("1 measurement marginal, close to a limit: f_0mV"),
             qPrintable(detailOf(window)));
    auto* table = window.findChild<QTableWidget*>("measurements");
    for (int row = 0; row < table->rowCount(); ++row) {
      const bool marked = table->item(row, 0)->text() == QLatin1String("f_0mV");
      const QString verdict = table->item(row, 3)->text();
      if (marked) {
        QCOMPARE(verdict, QStringLiteral("PASS (MARGINAL)"));
      } else {
        QVERIFY2(verdict == QLatin1String("PASS") || verdict == QLatin1String("RECORDED"),
                 qPrintable(verdict));
      }
      const QBrush background = table->item(row, 0)->background();
      QCOMPARE(background.style() != Qt::NoBrush, marked);
      if (marked) {
        QVERIFY2(background.color().hue() >= 30 && background.color().hue() <= 50, "amber");
      }
    }
    const auto record = lastRunOf("SN-1003");
    QVERIFY(record);
    QCOMPARE(record->measurements.at(1).name, QStringLiteral("f_0mV"));
    QVERIFY(record->measurements.at(1).marginal);
    // No site file here: the default accuracy, which the uncertainties took.
    QCOMPARE(record->referenceAccuracyPpm, kDefaultReferenceAccuracyPpm);
    QVERIFY(record->measurements.at(1).uncertainty);
  }

  void noModuleIsAnErrorThatSaysWhy() {
    putUnit({}, 16);
    StationWindow window(setup());
    QVERIFY(opened(window));
    scan(window, "SN-1003");
    waitForVerdict(window);
    QCOMPARE(verdictOf(window), QStringLiteral("ERROR"));
    QVERIFY2(detailOf(window).contains("No module answers at address 240: is it in the fixture?"),
             qPrintable(detailOf(window)));
    const auto record = lastRunOf("SN-1003");
    QVERIFY(record);
    QCOMPARE(record->outcome, Outcome::Error);
    QVERIFY(record->reason.contains("no module answers at address 240"));
  }

  // Enter while it runs is not a stop; Esc is, after the reading in
  // progress. Meanwhile the window's thread goes on handling events.
  void escapeStopsTheRunAsAbortedWhileTheWindowKeepsAnswering() {
    putUnit({});
    StationWindow window(setup());
    QVERIFY(opened(window));
    scan(window, "SN-1004");
    auto* progress = window.findChild<QProgressBar*>("progress");
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0, kRunBound);
    bool answered = false;
    QMetaObject::invokeMethod(
        &window, [&] { answered = window.running(); }, Qt::QueuedConnection);
    QTRY_VERIFY(answered);
    QTest::keyClick(&window, Qt::Key_Return);
    QTest::keyClick(window.findChild<QLineEdit*>("serial"), Qt::Key_Return);
    QVERIFY(window.running());
    QTest::keyClick(&window, Qt::Key_Escape);
    waitForVerdict(window);
    QCOMPARE(verdictOf(window), QStringLiteral("ABORTED"));
    const auto record = lastRunOf("SN-1004");
    QVERIFY(record);
    QCOMPARE(record->outcome, Outcome::Aborted);
    QCOMPARE(record->reason, QStringLiteral("stopped by the operator"));
  }

  void closingDuringARunRecordsItAsAborted() {
    putUnit({});
    auto window = std::make_unique<StationWindow>(setup());
    QVERIFY(opened(*window));
    scan(*window, "SN-1005");
    auto* progress = window->findChild<QProgressBar*>("progress");
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0, kRunBound);
    window->close();
    // It stays until the run has ended.
    QVERIFY(window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), kRunBound);
    window.reset();
    const auto record = lastRunOf("SN-1005");
    QVERIFY(record);
    QCOMPARE(record->outcome, Outcome::Aborted);
  }

  // Nothing listens on port 1: the shared server is away. The unit is
  // tested all the same, its record spooled, and the status line says so
  // for as long as the spool holds it.
  void withTheServerAwayTheRunIsSpooledAndTheStatusLineSaysSo() {
    putUnit({});
    StationSetup away = setup();
    away.databaseOption = QStringLiteral("postgresql://bench@127.0.0.1:1/results");
    StationWindow window(away);
    QVERIFY(opened(window));
    QSignalSpy tally(&window, &StationWindow::tallyShown);
    scan(window, "SN-1007");
    waitForVerdict(window);
    QCOMPARE(verdictOf(window), QStringLiteral("PASS"));
    const QDir spool(folder.filePath("state/dulo517/spool"));
    QCOMPARE(spool.entryList(QDir::Files).size(), 1);
    auto* spoolLine = window.findChild<QLabel*>("spool");
    QVERIFY(spoolLine->isVisible());
    // The upload tried after the run fails, and the line stays.
    const qsizetype before = tally.count();
    QTRY_VERIFY_WITH_TIMEOUT(tally.count() > before, kRunBound);
    QVERIFY(spoolLine->isVisible());
    QVERIFY2(spoolLine->text().contains("not uploaded yet"), qPrintable(spoolLine->text()));
    QVERIFY2(detailOf(window).contains("record spooled"), qPrintable(detailOf(window)));
  }

  // A server that takes the connection and never answers (the kernel
  // accepts into the listener's backlog; nobody reads): the run starts on the
  // module at once instead of after the 5 s connect timeout, and its record
  // is spooled. A plan that limits the attempts waits a moment for the
  // serial's failed runs to be counted, then runs, saying they were not.
  void aServerThatNeverAnswersHoldsUpNoRun_data() {
    QTest::addColumn<bool>("limited");
    QTest::newRow("attempts unlimited") << false;
    QTest::newRow("max_attempts") << true;
  }

  void aServerThatNeverAnswersHoldsUpNoRun() {
    QFETCH(bool, limited);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    const auto closeListener = qScopeGuard([listener] { ::close(listener); });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0);
    QVERIFY(::listen(listener, 8) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    putUnit({});
    StationSetup hanging = setup();
    hanging.databaseOption =
        QStringLiteral("postgresql://bench@127.0.0.1:%1/results").arg(ntohs(address.sin_port));
    const QDir spool(folder.filePath("state/dulo517/spool"));
    const qsizetype spooledBefore = spool.entryList(QDir::Files).size();
    if (limited) {
      hanging.planPath = productionWith("stop = ", "max_attempts = 3\nstop = ", "limited");
    }
    StationWindow window(hanging);
    QVERIFY(opened(window));
    auto* progress = window.findChild<QProgressBar*>("progress");
    scan(window, "SN-1010");
    // Well inside the connect timeout that the run used to wait out first.
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0, 2000);
    QCOMPARE(window.statusBar()->currentMessage().contains("failed runs are not counted"), limited);
    waitForVerdict(window);
    QCOMPARE(verdictOf(window), QStringLiteral("PASS"));
    QCOMPARE(spool.entryList(QDir::Files).size(), spooledBefore + 1);
    QVERIFY2(detailOf(window).contains("record spooled"), qPrintable(detailOf(window)));
  }

  // Ctrl+S and the file dialog's name, made of the serial and the run, in
  // the folder chosen: the last run's certificate, written by the store
  // thread.
  void saveCertificateWritesTheLastRunsPdf() {
    putUnit({});
    StationWindow window(setup());
    QVERIFY(opened(window));
    scan(window, "SN-1008");
    waitForVerdict(window);
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        answer.stop();
        dialog->setDirectory(folder.path());
        QMetaObject::invokeMethod(dialog, "accept");
      }
    });
    answer.start(20);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    const QString saved = QStringLiteral("Certificate saved: ");
    QTRY_VERIFY_WITH_TIMEOUT(window.statusBar()->currentMessage().startsWith(saved), kRunBound);
    const QString path = window.statusBar()->currentMessage().mid(saved.size());
    QCOMPARE(QFileInfo(path).absolutePath(), folder.path());
    QVERIFY2(QFileInfo(path).fileName().startsWith("SN-1008-"), qPrintable(path));
    QFile pdf(path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
  }

  void retestRunsTheSameSerialAgainAndCountsItsRuns() {
    putUnit({});
    StationWindow window(setup());
    QVERIFY(opened(window));
    scan(window, "SN-1006");
    waitForVerdict(window);
    QTest::mouseClick(window.findChild<QPushButton*>("retest"), Qt::LeftButton);
    QVERIFY(window.running());
    // Said while it runs, as soon as the run is in the store.
    QTRY_VERIFY2(window.running() && detailOf(window).contains("run 2 of this serial"),
                 qPrintable(detailOf(window)));
    waitForVerdict(window);
    QCOMPARE(verdictOf(window), QStringLiteral("PASS"));
    QVERIFY2(detailOf(window).contains("run 2 of this serial"), qPrintable(detailOf(window)));
  }

  // In the user's configuration folder, never beside the program; the next
  // start takes the plan and the operator from there.
  void thePlanAndTheOperatorAreRememberedInTheConfigurationFolder() {
    StationSetup first = setup();
    first.operatorName = QStringLiteral("B. Night-Shift");
    {
      StationWindow window(first);
      QVERIFY(opened(window));
      window.close();
    }
    const StationSettings kept = readStationSettings(first.settingsPath).settings;
    QCOMPARE(kept.planPath, QFileInfo(kProduction).absoluteFilePath());
    QCOMPARE(kept.operatorName, QStringLiteral("B. Night-Shift"));
    QCOMPARE(kept.database, database());
    QVERIFY(!kept.geometry.isEmpty());
    QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + "/station.ini"));

    StationSetup next = setup();
    next.planPath.clear();
    next.operatorName.clear();
    next.databaseOption.clear();
    StationWindow window(next);
    QVERIFY2(window.findChild<QLabel*>("plan")->text().contains("DULO-517 production test"),
             qPrintable(window.findChild<QLabel*>("plan")->text()));
    QVERIFY(window.findChild<QLabel*>("bench")->text().contains("Operator: B. Night-Shift"));
    QVERIFY(window.findChild<QLabel*>("bench")->text().contains("Database: " + database()));
  }

  void aMisScanIsRefusedBeforeAnythingRuns() {
    StationWindow window(setup());
    QVERIFY(opened(window));
    auto* field = window.findChild<QLineEdit*>("serial");
    // A control character a scanner sent by mistake.
    field->setText(QStringLiteral("SN\x01"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!window.running());
    QCOMPARE(verdictOf(window), QStringLiteral("NOT TESTED"));
  }

  // A second unit scanned at every moment around the first one's verdict: a
  // scan begun before it is refused whole, aloud, and can be scanned again;
  // one begun as it shows is taken. Either way every record has the serial
  // scanned for its unit, never a cut one, and the first unit one run.
  void everyScanAroundAVerdictKeepsEachRecordsSerial_data() {
    // How many of the second scan's keys come while the first unit is
    // under test, all at once; -1: at a scanner's pace from its last reading
    // on, whichever side of the verdict they fall.
    QTest::addColumn<int>("keysBefore");
    QTest::addColumn<int>("pauseMs");
    // 1 taken, 0 refused, -1 either.
    QTest::addColumn<int>("taken");
    QTest::newRow("before the verdict") << 8 << 0 << 0;
    QTest::newRow("head before, tail after") << 4 << 0 << 0;
    QTest::newRow("all but Enter before") << 7 << 0 << 0;
    QTest::newRow("as the verdict shows") << 0 << 0 << 1;
    QTest::newRow("just after") << 0 << 100 << 1;
    QTest::newRow("at scanner pace") << -1 << 0 << -1;
  }

  void everyScanAroundAVerdictKeepsEachRecordsSerial() {
    QFETCH(int, keysBefore);
    QFETCH(int, pauseMs);
    QFETCH(int, taken);
    const QString second = QStringLiteral("SN-2002\r");
    putUnit({});
    const StationSetup quick = quickSetup();
    StationWindow window(quick);
    QVERIFY(opened(window));
    scan(window, "SN-2001");
    if (keysBefore >= 0) {
      press(window, second.left(keysBefore));
      QVERIFY(window.running());
      waitForVerdict(window);
      QTest::qWait(pauseMs);
      press(window, second.mid(keysBefore));
    } else {
      auto* progress = window.findChild<QProgressBar*>("progress");
      QTRY_VERIFY_WITH_TIMEOUT(progress->value() == progress->maximum(), kRunBound);
      press(window, second, kScannerKeyMs);
    }
    waitForVerdict(window);
    const bool wasTaken = serialsIn(quick.databaseOption).size() == 2;
    if (taken >= 0) {
      QCOMPARE(wasTaken, taken == 1);
    }
    if (!wasTaken) {
      QVERIFY2(hintOf(window).startsWith("Scan SN-2002 refused"), qPrintable(hintOf(window)));
      scan(window, "SN-2002");
      waitForVerdict(window);
    }
    QCOMPARE(serialsIn(quick.databaseOption), QStringList({"SN-2001", "SN-2002"}));
  }

  // The terminator chosen in the menu is kept, and ends a scan; a CR+LF's LF
  // is no scan of its own, and a terminator other than the station's never
  // starts a run nor moves the focus.
  void scansEndWithTheTerminatorChosen_data() {
    QTest::addColumn<QString>("terminator");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("taken");
    QTest::newRow("Enter") << "Enter"
                           << "\r" << true;
    QTest::newRow("Tab") << "Tab"
                         << "\t" << true;
    QTest::newRow("CR+LF") << "CR+LF"
                           << "\r\n"
                           << true;
    QTest::newRow("CR+LF, the LF as Enter") << "CR+LF"
                                            << "\r\r" << true;
    QTest::newRow("Tab where Enter is set") << "Enter"
                                            << "\t" << false;
    QTest::newRow("Enter where Tab is set") << "Tab"
                                            << "\r" << false;
  }

  void scansEndWithTheTerminatorChosen() {
    QFETCH(QString, terminator);
    QFETCH(QString, ending);
    QFETCH(bool, taken);
    putUnit({});
    const StationSetup quick = quickSetup();
    StationWindow window(quick);
    QVERIFY(opened(window));
    window.findChild<QAction*>("terminator " + terminator)->trigger();
    QCOMPARE(scanTerminatorName(readStationSettings(quick.settingsPath).settings.terminator),
             terminator);
    auto* field = window.findChild<QLineEdit*>("serial");
    for (const QString serial : {"SN-3001", "SN-3002"}) {
      press(window, serial + ending);
      QCOMPARE(window.running(), taken);
      waitForVerdict(window);
      QCOMPARE(QApplication::focusWidget(), field);
      QCOMPARE(field->text(), QString());
    }
    QVERIFY2(taken ? hintOf(window).isEmpty() : hintOf(window).contains("ended with"),
             qPrintable(hintOf(window)));
    QCOMPARE(serialsIn(quick.databaseOption),
             taken ? QStringList({"SN-3001", "SN-3002"}) : QStringList());
  }

  void anUnknownTerminatorIsToldAndEnterTaken() {
    const StationSetup quick = quickSetup();
    QDir().mkpath(QFileInfo(quick.settingsPath).path());
    QFile settings(quick.settingsPath);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Station]\nTerminator=LF\n");
    settings.close();
    StationWindow window(quick);
    const QString status = window.statusBar()->currentMessage();
    QVERIFY2(status.contains("Terminator \"LF\" is none of Enter, Tab, CR+LF: Enter is taken"),
             qPrintable(status));
    QVERIFY(window.findChild<QAction*>("terminator Enter")->isChecked());
  }

  // A click on anything the window shows leaves the focus in the serial
  // field; keys that reach another widget all the same go into the field.
  void aClickLeavesTheNextScanWhole() {
    putUnit({});
    const StationSetup quick = quickSetup();
    StationWindow window(quick);
    QVERIFY(opened(window));
    auto* field = window.findChild<QLineEdit*>("serial");
    auto* table = window.findChild<QTableWidget*>("measurements");
    scan(window, "SN-4001");
    waitForVerdict(window);
    for (const char* name : {"measurements", "verdict", "lastUnits"}) {
      auto* clicked = window.findChild<QWidget*>(name);
      QTest::mouseClick(clicked == table ? table->viewport() : clicked, Qt::LeftButton);
      QCOMPARE(QApplication::focusWidget(), field);
    }
    press(window, "SN-4002\r");
    waitForVerdict(window);
    QTest::keyClicks(table, "SN-4003");
    QTest::keyClick(table, Qt::Key_Return);
    QVERIFY(window.running());
    waitForVerdict(window);
    QCOMPARE(serialsIn(quick.databaseOption), QStringList({"SN-4001", "SN-4002", "SN-4003"}));
  }

  // Enter with nothing scanned, or on the unit just tested, starts nothing
  // and leaves its verdict and rows; a hint says why.
  void anEmptyEnterOrTheSameUnitAgainKeepsTheVerdict_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("hint");
    QTest::newRow("Enter") << "\r"
                           << "Nothing scanned";
    QTest::newRow("blanks and Enter") << "  \r"
                                      << "Nothing scanned";
    QTest::newRow("the same serial") << "SN-5001\r"
                                     << "Retest (Alt+R) does";
  }

  void anEmptyEnterOrTheSameUnitAgainKeepsTheVerdict() {
    QFETCH(QString, keys);
    QFETCH(QString, hint);
    putUnit({});
    const StationSetup quick = quickSetup();
    StationWindow window(quick);
    QVERIFY(opened(window));
    scan(window, "SN-5001");
    waitForVerdict(window);
    auto* table = window.findChild<QTableWidget*>("measurements");
    const QString detail = detailOf(window);
    const QString value = table->item(0, 1)->text();
    press(window, keys);
    QVERIFY(!window.running());
    QCOMPARE(verdictOf(window), QStringLiteral("PASS"));
    QCOMPARE(detailOf(window), detail);
    QCOMPARE(table->item(0, 1)->text(), value);
    QVERIFY2(hintOf(window).contains(hint), qPrintable(hintOf(window)));
    QCOMPARE(serialsIn(quick.databaseOption), QStringList({"SN-5001"}));
  }

  // A serial that failed as often as the plan allows is refused in words
  // where the verdict goes, and nothing runs nor is kept.
  void aSerialFailedAsOftenAsThePlanAllowsIsNotTestedAgain() {
    const QString plan = productionWith("stop = ", "max_attempts = 1\nstop = ", "one-attempt");
    const PlanRead read = readPlanFile(plan);
    QVERIFY(read.file);
    {
      QString error;
      const auto store = ResultsStore::open(*DatabaseAddress::parse(database(), &error), &error);
      QVERIFY2(store, qPrintable(error));
      QVERIFY(store->approve({read.file->plan.name,
                              read.file->plan.version,
                              read.file->plan.partNumber,
                              read.file->sha256,
                              false,
                              {}},
                             read.file->text, QStringLiteral("Q. Engineer"), QStringLiteral("qe")));
    }
    FixtureSetup fixture;
    fixture.gainFactor = 1.1;
    putUnit(fixture);
    StationSetup limitedSetup = setup();
    limitedSetup.planPath = plan;
    StationWindow window(limitedSetup);
    QVERIFY(opened(window));
    scan(window, "SN-1010");
    waitForVerdict(window);
    QCOMPARE(verdictOf(window), QStringLiteral("FAIL"));
    const QString firstRun = lastRunOf("SN-1010")->runId;

    QTest::mouseClick(window.findChild<QPushButton*>("retest"), Qt::LeftButton);
    waitForVerdict(window);
    QCOMPARE(verdictOf(window), QStringLiteral("NOT TESTED"));
    QCOMPARE(detailOf(window),
             QStringLiteral("Serial SN-1010 has failed 1 time under plan 'DULO-517 production "
                            "test', which allows 1 attempt: it is not tested again."));
    QCOMPARE(lastRunOf("SN-1010")->runId, firstRun);
  }

  // A blank operator is refused on the command line, and asked for again in
  // the dialog; a name is trimmed and taken.
  void aBlankOperatorIsRefused() {
    const struct {
      QStringList arguments;
      QString problem;
    } cases[] = {{{"--operator", " "}, "--operator is empty"},
                 {{"--station", "\t"}, "--station is empty"},
                 {{"--operator", " A. Tester "}, ""},
                 {{}, ""}};
    for (const auto& c : cases) {
      QCommandLineParser parser;
      addStationOptions(parser);
      QVERIFY(parser.parse(QStringList{"dulo517-station-sim"} + c.arguments));
      QCOMPARE(stationOptionsProblem(parser), c.problem);
    }

    QStringList asked;
    QTimer typist;
    answerDialogs(typist, {QString(), QStringLiteral("  "), QStringLiteral(" B. Day-Shift ")},
                  &asked);
    QCOMPARE(askOperator(nullptr, QString(), {}, ScanTerminator::Enter),
             QStringLiteral("B. Day-Shift"));
    QCOMPARE(asked.size(), 3);
    QVERIFY2(asked.at(1).startsWith("The name is empty\n"), qPrintable(asked.at(1)));
    QCOMPARE(asked.at(2), asked.at(1));
  }

  // The work order set from the Operator menu, a bad one asked again, is
  // shown beside the operator, kept with each run and remembered; emptied,
  // the next run has none.
  void aWorkOrderFromTheMenuIsKeptWithEachRun() {
    putUnit({});
    const StationSetup quick = quickSetup();
    StationWindow window(quick);
    QVERIFY(opened(window));
    auto* bench = window.findChild<QLabel*>("bench");
    QVERIFY2(!bench->text().contains("Work order"), qPrintable(bench->text()));
    const auto setWorkOrder = [&](const QStringList& answers) {
      QStringList asked;
      QTimer typist;
      answerDialogs(typist, answers, &asked);
      window.findChild<QAction*>("workOrder")->trigger();
      // The window system gives the window back its keys.
      window.activateWindow();
      return asked;
    };
    const QStringList asked = setWorkOrder({"WO\x01", " WO-77 "});
    QCOMPARE(asked.size(), 2);
    QVERIFY2(asked.at(1).startsWith("The work order holds a character that is not printable, "
                                    "U+0001\n"),
             qPrintable(asked.at(1)));
    QVERIFY2(bench->text().contains("Operator: A. Tester   Work order: WO-77"),
             qPrintable(bench->text()));
    QCOMPARE(readStationSettings(quick.settingsPath).settings.workOrder, QStringLiteral("WO-77"));
    QTRY_VERIFY(window.findChild<QLineEdit*>("serial")->hasFocus());
    scan(window, "SN-77");
    waitForVerdict(window);
    setWorkOrder({QString()});
    QTRY_VERIFY(window.findChild<QLineEdit*>("serial")->hasFocus());
    scan(window, "SN-78");
    waitForVerdict(window);

    QString error;
    const auto store =
        ResultsStore::open(*DatabaseAddress::parse(quick.databaseOption, &error), &error);
    QVERIFY2(store, qPrintable(error));
    QStringList kept;
    for (const RunSummary& run : store->listRuns({}).value_or(std::vector<RunSummary>{})) {
      kept << run.serial + ' ' + run.workOrder;
    }
    QCOMPARE(kept, QStringList({"SN-78 ", "SN-77 WO-77"}));
    QCOMPARE(readStationSettings(quick.settingsPath).settings.workOrder, QString());
  }

  // What the last start remembered is taken as anything from outside is: a
  // named pipe in the plan's place is refused at once, never waited on, and
  // a name that a terminal would act on is not used.
  // A plan's example serial is what a mis-scan shows, not the pattern.
  void aMisScanShowsThePlansExampleSerial() {
    StationSetup example = setup();
    example.planPath =
        productionWith("stop = \"first-fail\"",
                       "serial_example = \"SN-24-00001\"\nstop = \"first-fail\"", "example");
    QVERIFY(!example.planPath.isEmpty());
    StationWindow window(example);
    QVERIFY(opened(window));
    auto* field = window.findChild<QLineEdit*>("serial");
    field->setText(QStringLiteral("sn 24"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!window.running());
    QVERIFY2(detailOf(window).contains("SN-24-00001"), qPrintable(detailOf(window)));
    QVERIFY2(!detailOf(window).contains("[A-Z]"), qPrintable(detailOf(window)));
  }

  void aRememberedPipeOrUnprintableOperatorIsNotTaken() {
    const QString pipe = folder.filePath("pipe.toml");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    StationSetup next = setup();
    writeStationSettings(next.settingsPath,
                         {pipe, QStringLiteral("A. Tester\x1b[2J"), database(), {}});
    next.planPath.clear();
    next.operatorName.clear();
    StationWindow window(next);
    QCOMPARE(verdictOf(window), QStringLiteral("NO PLAN"));
    QVERIFY2(detailOf(window).contains(pipe + ": not a plan file: a named pipe"),
             qPrintable(detailOf(window)));
    QVERIFY(!window.findChild<QLabel*>("bench")->text().contains("A. Tester"));
  }
  // Enter on the empty name at first start asks again, saying why; the
  // name typed then is the answer.
  // The tally for the shift and for the day gives the figures `results
  // summary` prints for the same station and span: retests to PASS, ERROR
  // and ABORTED runs, a unit tested before, a unit tested before the shift
  // but in the day, another station's unit. On a 1024 x 768 screen the
  // panel shows them whole.
  void theTallyShowsWhatResultsSummaryPrints() {
    StationSetup counted = quickSetup();
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime shift(now.date(), QTime(now.addSecs(-3600).time().hour(), now.time().minute()));
    shift = shift > now ? shift.addDays(-1) : shift;
    // A shift from midnight would be the day.
    shift = shift.time() == QTime(0, 0) ? shift.addSecs(-60) : shift;
    QDir().mkpath(QFileInfo(counted.settingsPath).absolutePath());
    QFile settings(counted.settingsPath);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Station]\nShiftStarts=" + shift.toString("HH:mm").toLatin1() + "\n");
    settings.close();
    {
      QString error;
      const auto store =
          ResultsStore::open(*DatabaseAddress::parse(counted.databaseOption, &error), &error);
      QVERIFY2(store, qPrintable(error));
      const struct {
        const char* serial;
        int minutes;
        double fault;
        std::optional<Outcome> outcome;
        const char* station;
      } runs[] = {
          {"OLD", -3000, 0, Outcome::Pass, "line-1"}, {"OLD", 5, 500, Outcome::Fail, "line-1"},
          {"DAY", -20, 500, Outcome::Fail, "line-1"}, {"U1", 1, 500, Outcome::Fail, "line-1"},
          {"U1", 3, 0, Outcome::Pass, "line-1"},      {"U2", 2, 0, Outcome::Pass, "line-1"},
          {"U3", 4, 0, Outcome::Error, "line-1"},     {"U4", 6, 0, Outcome::Aborted, "line-1"},
          {"U5", 7, 500, Outcome::Aborted, "line-1"}, {"U6", 9, 500, Outcome::Fail, "line-1"},
          {"X", 8, 0, Outcome::Pass, "line-2"}};
      for (const auto& run : runs) {
        TestRecord record =
            sample::record(QLatin1String(run.serial), sample::newRunId(),
                           shift.addSecs(int64_t{60} * run.minutes).toMSecsSinceEpoch(), run.fault);
        record.outcome = run.outcome;
        record.station = QLatin1String(run.station);
        QVERIFY2(store->saveRun(record), qPrintable(store->lastError()));
      }
    }
    StationWindow window(counted);
    window.resize(1024, 740);
    QSignalSpy shown(&window, &StationWindow::tallyShown);
    QVERIFY(opened(window));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kRunBound);
    auto* tally = window.findChild<QLabel*>("tally");
    const QStringList blocks = tally->text().split("\n\n");
    QCOMPARE(blocks.size(), 2);
    const QStringList shiftLines = tallyLinesOf(summaryOf(counted.databaseOption, shift));
    const QStringList dayLines =
        tallyLinesOf(summaryOf(counted.databaseOption, now.date().startOfDay()));
    QCOMPARE(blocks[0], QStringLiteral("Shift from %1: ").arg(shift.toString("HH:mm")) +
                            shiftLines.join('\n'));
    QCOMPARE(blocks[1], QStringLiteral("Today: ") + dayLines.join('\n'));
    QVERIFY2(shiftLines[0].startsWith("units 6,"), qPrintable(shiftLines[0]));

    QCOMPARE(window.width(), 1024);
    const QRect shownTally(tally->mapTo(&window, QPoint(0, 0)), tally->size());
    QVERIFY(window.rect().contains(shownTally));
    // Once the layout has taken the new text in.
    QTRY_VERIFY(tally->height() >= tally->heightForWidth(tally->width()));
  }

  // Without a plan the banner asks for one; an unapproved plan has the
  // wide ENGINEERING banner, gone once the window has no plan to speak of.
  void theBannerSaysWhatTheStationLacks() {
    StationSetup none = setup();
    none.planPath.clear();
    none.settingsPath = folder.filePath("fresh/station.ini");
    StationWindow bare(none);
    QCOMPARE(verdictOf(bare), QStringLiteral("NO PLAN"));
    QVERIFY(!bare.findChild<QLineEdit*>("serial")->isEnabled());

    StationWindow window(setup());
    QVERIFY(opened(window));
    QSignalSpy tally(&window, &StationWindow::tallyShown);
    QVERIFY(tally.wait(kRunBound));
    QVERIFY(window.findChild<QLabel*>("engineering")->isVisible());
    QVERIFY(!bare.findChild<QLabel*>("engineering")->isVisibleTo(&bare));
  }
  // The site-wide file locks the plan, which the bench's file cannot
  // unlock, nor lock the database: its keys are said to change nothing. The
  // lock outlasts a run.
  void onlyTheSitesFileLocksTheMenus() {
    const QString benchSite = folder.filePath("config/dulo517/site.ini");
    const auto noBenchSite = qScopeGuard([&] { QFile::remove(benchSite); });
    QVERIFY(writeText(benchSite, "[Site]\nlock_plan=false\nlock_database=true\n"));
    StationSetup locked = quickSetup();
    locked.siteFile = folder.filePath("etc/site.ini");
    QVERIFY(writeText(locked.siteFile, "[Site]\nlock_plan = true\n"));
    putUnit({});
    StationWindow window(locked);
    const QString status = statusOf(window);
    QVERIFY2(status.contains(benchSite + ": lock_plan is not used: only " + locked.siteFile) &&
                 status.contains(benchSite + ": lock_database is not used"),
             qPrintable(status));
    QVERIFY(opened(window));
    auto* plan = window.findChild<QAction*>("openPlan");
    auto* database = window.findChild<QAction*>("database");
    QVERIFY(!plan->isEnabled());
    QVERIFY2(plan->toolTip().contains("Locked by the site: lock_plan in " + locked.siteFile),
             qPrintable(plan->toolTip()));
    QVERIFY(database->isEnabled());
    scan(window, "SN-77");
    waitForVerdict(window);
    QVERIFY(!plan->isEnabled());
    QVERIFY(database->isEnabled());
  }

  // File > Results store sends the next runs to the store typed, and is
  // remembered as --database is.
  void theResultsStoreIsChangedFromTheMenu() {
    const StationSetup first = quickSetup();
    putUnit({});
    StationWindow window(first);
    QVERIFY(opened(window));
    const QString other = "sqlite:" + folder.filePath("other.sqlite");
    QTimer typist;
    connect(&typist, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
        dialog->setTextValue(other);
        dialog->accept();
      }
    });
    typist.start(10);
    window.findChild<QAction*>("database")->trigger();
    typist.stop();
    // Offscreen, the window is not made active again after a dialog.
    QVERIFY(opened(window));
    QVERIFY2(window.findChild<QLabel*>("bench")->text().contains("Database: " + other),
             qPrintable(window.findChild<QLabel*>("bench")->text()));
    QCOMPARE(readStationSettings(first.settingsPath).settings.database, other);
    scan(window, "SN-88");
    waitForVerdict(window);
    QCOMPARE(serialsIn(other), QStringList{"SN-88"});
    QCOMPARE(serialsIn(first.databaseOption), QStringList{});
  }

  // A badge scanned at sign-in, ended with the station's terminator, signs
  // in its name over the one remembered; an unknown one is refused in one
  // line that does not show it, with the field emptied for the next scan. A
  // name typed and Enter still signs in.
  void aScannedBadgeSignsInItsName() {
    const std::vector<Badge> badges{{"E1001", "Ann Lee"}, {"E1002", "Bo Chen"}};
    QList<std::pair<QString, Qt::Key>> keys;
    QStringList asked;
    QStringList shown;
    QTimer scanner;
    connect(&scanner, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) {
        return;
      }
      // Nothing left to scan: the sign-in is cancelled rather than waited on.
      if (keys.isEmpty()) {
        dialog->reject();
        return;
      }
      asked << dialog->labelText();
      shown << dialog->textValue();
      auto* field = dialog->findChild<QLineEdit*>();
      const auto [text, end] = keys.takeFirst();
      QTest::keyClicks(field, text);
      QTest::keyClick(field, end);
    });
    scanner.start(10);
    keys = {{"E1002", Qt::Key_Tab}};
    QCOMPARE(askOperator(nullptr, QStringLiteral("Ann Lee"), badges, ScanTerminator::Tab),
             QStringLiteral("Bo Chen"));
    QCOMPARE(shown, QStringList{"Ann Lee"});
    keys = {{"E9999", Qt::Key_Tab}, {"ann lee", Qt::Key_Return}};
    QCOMPARE(askOperator(nullptr, QStringLiteral("Bo Chen"), badges, ScanTerminator::Tab),
             QStringLiteral("Ann Lee"));
    QCOMPARE(asked.size(), 3);
    QVERIFY2(asked.at(2).startsWith("Not a badge or a name on this station's list"),
             qPrintable(asked.at(2)));
    QVERIFY(!asked.at(2).contains("E9999"));
    QCOMPARE(shown, (QStringList{"Ann Lee", "Bo Chen", ""}));
  }

  // A sound that cannot be played is told once, each file with why: one
  // that is no WAV at the start, one Qt Multimedia cannot decode as it finds
  // out (no sound device needed); the runs go on. The line lead's keys
  // outlast the station's own writes.
  void aVerdictSoundThatCannotBePlayedIsTold() {
    StationSetup sounding = quickSetup();
    const QString pass = folder.filePath("sounds/pass.wav");
    const QString fail = folder.filePath("sounds/fail.wav");
    QVERIFY(writeText(pass, "not a sound\n"));
    QVERIFY(writeText(fail, QByteArray("RIFF\x24\0\0\0WAVEjunk", 16) + QByteArray(28, 'x')));
    QVERIFY(writeText(sounding.settingsPath,
                      "[Station]\nVerdictSound=files\nPassSound=" + QFile::encodeName(pass) +
                          "\nFailSound=" + QFile::encodeName(fail) + "\n"));
    putUnit({});
    {
      StationWindow window(sounding);
      QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
      QCOMPARE(statusOf(window),
               QStringLiteral("Verdict sound not played: %1: not a WAV file").arg(pass));
      const QString undecoded =
          QStringLiteral("Verdict sound not played: %1: Qt Multimedia cannot play it").arg(fail);
      QTRY_COMPARE_WITH_TIMEOUT(statusOf(window), undecoded, kRunBound);
      QVERIFY(opened(window));
      scan(window, "SN-99");
      waitForVerdict(window);
      QCOMPARE(verdictOf(window), QStringLiteral("PASS"));
      QCOMPARE(std::count_if(messages.cbegin(), messages.cend(),
                             [&](const QList<QVariant>& m) { return m.at(0) == undecoded; }),
               1);
      window.close();
    }
    QCOMPARE(readStationSettings(sounding.settingsPath).settings.sound.failFile, fail);
  }
};

QTEST_MAIN(StationWindowTest)
#include "StationWindowTest.moc"

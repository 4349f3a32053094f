// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <tuple>
#include <utility>

#include "CertificateFile.h"
#include "IniFile.h"
#include "MeasurementText.h"
#include "NameText.h"
#include "RecordTime.h"
#include "ResultsStore.h"
#include "SerialNumber.h"
#include "SiteSettings.h"

namespace {

// Large enough to read at arm's length.
constexpr int kVerdictPoints = 56;
constexpr int kSerialPoints = 26;
// Fixed, unlike the verdict's and the serial's sizes, which fitFonts changes with the window's
// height.
constexpr int kHeaderPoints = 13;
constexpr int kLastUnits = 8;
// Wide enough for the steps' four columns beside the tally.
constexpr QSize kPreferredSize(1000, 720);
// Of the screen's room, when it has more than the preferred size.
constexpr double kScreenShare = 0.8;
// The big fonts shrink with a low window, down to these.
constexpr int kLeastVerdictPoints = 22;
constexpr int kLeastSerialPoints = 14;
constexpr int kColumns = 4;
// While runs wait in the spool, the store is tried again this often.
constexpr int kSpoolRetryMs = 30000;
// At the turn of a shift itself, a read a second later rather than a run of
// reads.
constexpr int64_t kLeastTallyTurnMs = 1000;
// The order of the table's columns. The header labels in buildWidgets and the cells in
// fillPlanRows follow it and kColumns is its length, so a new column has to be added in all of
// these places.
enum Column { kName, kValue, kLimits, kResult };

// Background and text colours; the words say the same without colour.
const QString kPassStyle = QStringLiteral("background:#1b7f2a; color:white;");
const QString kFailStyle = QStringLiteral("background:#c01818; color:white;");
const QString kErrorStyle = QStringLiteral("background:#f0b400; color:black;");
const QString kAbortedStyle = QStringLiteral("background:#5a5a5a; color:white;");
const QString kRunningStyle = QStringLiteral("background:#1d4f91; color:white;");
const QString kWaitingStyle = QStringLiteral("background:#e6e6e6; color:#303030;");
const QColor kFailRow(255, 205, 205);
// Amber: a pass close to a limit, which the words say too.
const QColor kMarginalRow(255, 214, 120);

// The aborted style stands after the switch, so that a value outside the enumeration gets a style
// too. There is no default label, which lets a compiler warn when an Outcome is added and not
// handled.
QString styleOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Pass:
      return kPassStyle;
    case Outcome::Fail:
      return kFailStyle;
    case Outcome::Error:
      return kErrorStyle;
    case Outcome::Aborted:
      break;
  }
  return kAbortedStyle;
}

QString capitalised(QString text) {
  if (!text.isEmpty()) {
    text[0] = text[0].toUpper();
  }
  return text;
}

QString namesWhere(const TestRecord& record,
                   const std::function<bool(const MeasurementRecord&)>& taken) {
  QStringList names;
  for (const MeasurementRecord& measurement : record.measurements) {
    if (taken(measurement)) {
      names << measurement.name;
    }
  }
  return names.join(QStringLiteral(", "));
}

QString marginalNames(const TestRecord& record) {
  return namesWhere(record, [](const MeasurementRecord& m) { return m.marginal; });
}

// A reading that never came (a dead converter) is said so, not "none".
QString valueText(const MeasurementRecord& measurement) {
  return measurement.value ? measurementValueText(measurement) : QStringLiteral("not measured");
}

// A failure is shown as one even when the measurement is also marginal. The empty brush leaves the
// table's own background.
QBrush rowBrush(const MeasurementRecord& measurement) {
  if (measurement.outcome == Outcome::Fail) {
    return QBrush(kFailRow);
  }
  return measurement.marginal ? QBrush(kMarginalRow) : QBrush();
}

QString runCountText(int runs) {
  return runs <= 1 ? QStringLiteral("first run of this serial")
                   : QStringLiteral("run %1 of this serial").arg(runs);
}

// "1950 to 2050 Hz"; a control byte's values and open limits without a unit.
QString limitsWithUnit(const std::optional<double>& low, const std::optional<double>& high,
                       const std::vector<int>& expected, const QString& unit) {
  QString limits = limitsText(low, high, expected);
  if (unit.isEmpty() || !expected.empty() || (!low && !high)) {
    return limits;
  }
  return limits + QLatin1Char(' ') + unit;
}

// A scanner that ends its scans with Tab signs in as Enter would.
class TabAccepts : public QObject {
 public:
  // Points to the dialog without owning it, so the dialog has to outlive the filter.
  explicit TabAccepts(QDialog* dialog) : m_dialog(dialog) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress &&
        scanKeyOf(*static_cast<QKeyEvent*>(event)) == ScanKey::Tab) {
      // The key is used up here; passed on, Tab would move the focus to the dialog's next control
      // instead of ending the scan.
      m_dialog->accept();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QDialog* m_dialog;
};

QLabel* headerLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font.setPointSize(kHeaderPoints);
  label->setFont(font);
  // Names from plans and settings are shown as written: a label left to itself would treat text
  // that looks like markup as rich text.
  label->setTextFormat(Qt::PlainText);
  // A long line wraps rather than widen the window past the screen.
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Takes 80 % of the screen, at least the preferred size, but never more than there is. A room of
// 1920 by 1040 gives 1536 by 832; one of 1024 by 700 gives a share of 819 by 560, raised to 1000
// by 720 and then cut to 1000 by 700.
QSize firstWindowSize(const QSize& available) {
  const QSize share(int(available.width() * kScreenShare), int(available.height() * kScreenShare));
  return share.expandedTo(kPreferredSize).boundedTo(available);
}

// The order of the steps matters. The settings, the locks and the terminator come first, since
// buildMenus reads them; the widgets and menus come before openPlan and setIdle, which change
// them; and the store's connection is queued before any job that uses m_store.
StationWindow::StationWindow(const StationSetup& setup, QWidget* parent)
    : QMainWindow(parent),
      m_setup(setup),
      m_storeThread(std::make_unique<WorkThread>(QStringLiteral("station store"))),
      m_runThread(std::make_unique<WorkThread>(QStringLiteral("station run"))) {
  const StationSettingsRead read = readStationSettings(m_setup.settingsPath);
  m_remembered = read.settings;
  // The uncertainties take the site's reference accuracy; a file or value
  // refused is told, and the default taken.
  const SiteSettingsRead site = readSiteSettings(m_setup.siteFile, benchSiteSettingsPath());
  m_referenceAccuracyPpm = site.settings.referenceAccuracyPpm;
  const SiteLocksRead locks = readSiteLocks(m_setup.siteFile, benchSiteSettingsPath());
  m_locks = locks.locks;
  m_sounds = std::make_unique<VerdictSounds>(m_remembered.sound,
                                             [this](const QString& text) { showStatus(text); });
  // A remembered name is a name from outside like any other.
  if (m_setup.operatorName.isEmpty() &&
      nameProblem(QString(), m_remembered.operatorName, kLongestName).isEmpty()) {
    m_setup.operatorName = m_remembered.operatorName;
  }
  // An empty or unfit remembered work order leaves m_workOrder empty, which stands for none.
  if (nameProblem(QString(), m_remembered.workOrder, kLongestName).isEmpty()) {
    m_workOrder = m_remembered.workOrder;
  }
  // Text that is no address does not keep the window from opening: m_database stays empty, the
  // header shows m_databaseError in its place, and startRun refuses to test for the same reason.
  m_database = stationDatabase(m_setup.databaseOption, m_remembered.database, m_setup.simulated,
                               &m_databaseError);
  m_scanInput.setTerminator(m_remembered.terminator);
  buildWidgets();
  buildMenus();
  // Before the plan's first read of the tally, which takes the connection.
  connectStore();
  // The connection was made on the store thread and has to be closed there, not by the window's
  // own destructor.
  m_storeThread->atEnd([this] { m_store.reset(); });
  resize(firstWindowSize(screen()->availableGeometry().size()));
  // Qt moves and shrinks a remembered place onto the screen there is now.
  if (!m_remembered.geometry.isEmpty()) {
    restoreGeometry(m_remembered.geometry);
  }
  if (m_remembered.fullScreen) {
    setWindowState(windowState() | Qt::WindowFullScreen);
  }
  // The window's place and full screen are restored before this point, because openPlan calls
  // remember, which writes the geometry the window has at that moment.
  const QString planPath = m_setup.planPath.isEmpty() ? m_remembered.planPath : m_setup.planPath;
  if (!planPath.isEmpty()) {
    openPlan(planPath);
  } else {
    showHeader();
    setIdle(true);
    showVerdict(tr("NO PLAN"), tr("Open a plan: File > Open plan (Ctrl+O)."), kWaitingStyle);
  }
  QStringList messages = site.problems + locks.problems;
  if (!m_sounds->problems().isEmpty()) {
    messages
        << tr("Verdict sound not played: %1").arg(m_sounds->problems().join(QStringLiteral("; ")));
  }
  if (!read.message.isEmpty()) {
    messages.prepend(read.message);
  }
  // Shown after the plan is opened, since a later status text replaces an earlier one. A plan that
  // could not be read still says so in the verdict.
  if (!messages.isEmpty()) {
    showStatus(messages.join(QStringLiteral("; ")));
  }
  // Installed on the application, so that keys are seen whichever widget has the focus;
  // eventFilter then picks out those meant for this window.
  qApp->installEventFilter(this);
}

// A run in hand ends after its reading, a store that waits on its server
// gives up, and the threads' jobs end with them.
StationWindow::~StationWindow() {
  qApp->removeEventFilter(this);
  m_stop = true;
  m_closing = true;
}

void StationWindow::buildWidgets() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  m_planLabel = headerLabel(central);
  m_planLabel->setObjectName(QStringLiteral("plan"));
  m_benchLabel = headerLabel(central);
  m_benchLabel->setObjectName(QStringLiteral("bench"));
  layout->addWidget(m_planLabel);
  layout->addWidget(m_benchLabel);

  // Hidden until showHeader learns that the plan is known to be unapproved.
  m_engineering = new QLabel(
      tr("ENGINEERING: this plan is not approved; its runs are not production records"), central);
  m_engineering->setObjectName(QStringLiteral("engineering"));
  m_engineering->setAlignment(Qt::AlignCenter);
  m_engineering->setWordWrap(true);
  m_engineering->setStyleSheet(kErrorStyle + QStringLiteral(" font-weight:bold; padding:4px;"));
  QFont engineeringFont = m_engineering->font();
  // In whole numbers 26 * 2 / 3 is 17 points, between the header's size and the serial's.
  engineeringFont.setPointSize(kSerialPoints * 2 / 3);
  m_engineering->setFont(engineeringFont);
  m_engineering->hide();
  layout->addWidget(m_engineering);

  auto* serialRow = new QHBoxLayout;
  auto* serialLabel = new QLabel(tr("&Serial"), central);
  m_serialLabel = serialLabel;
  m_serial = new QLineEdit(central);
  m_serial->setObjectName(QStringLiteral("serial"));
  m_serial->setPlaceholderText(tr("Scan the unit's serial number"));
  QFont serialFont = m_serial->font();
  serialFont.setPointSize(kSerialPoints);
  m_serial->setFont(serialFont);
  serialLabel->setFont(serialFont);
  serialLabel->setBuddy(m_serial);
  m_retestButton = new QPushButton(tr("&Retest"), central);
  m_retestButton->setObjectName(QStringLiteral("retest"));
  m_certificateButton = new QPushButton(tr("Save &certificate..."), central);
  m_certificateButton->setObjectName(QStringLiteral("certificate"));
  serialRow->addWidget(serialLabel);
  serialRow->addWidget(m_serial, 1);
  serialRow->addWidget(m_retestButton);
  serialRow->addWidget(m_certificateButton);
  layout->addLayout(serialRow);
  m_scanHint = headerLabel(central);
  m_scanHint->setObjectName(QStringLiteral("scanHint"));
  m_scanHint->setWordWrap(true);
  layout->addWidget(m_scanHint);

  m_verdict = new QLabel(central);
  m_verdict->setObjectName(QStringLiteral("verdict"));
  m_verdict->setAlignment(Qt::AlignCenter);
  QFont verdictFont = m_verdict->font();
  verdictFont.setPointSize(kVerdictPoints);
  verdictFont.setBold(true);
  m_verdict->setFont(verdictFont);
  m_verdict->setMargin(8);
  m_verdictDetail = headerLabel(central);
  m_verdictDetail->setObjectName(QStringLiteral("verdictDetail"));
  m_verdictDetail->setAlignment(Qt::AlignCenter);
  m_verdictDetail->setWordWrap(true);
  layout->addWidget(m_verdict);
  layout->addWidget(m_verdictDetail);

  auto* progressRow = new QHBoxLayout;
  m_progress = new QProgressBar(central);
  m_progress->setObjectName(QStringLiteral("progress"));
  // QProgressBar replaces %v and %m by its value and its maximum, which startRun sets to the
  // plan's number of readings.
  m_progress->setFormat(tr("%v of %m readings"));
  m_stopButton = new QPushButton(tr("Stop (Esc)"), central);
  m_stopButton->setObjectName(QStringLiteral("stop"));
  progressRow->addWidget(m_progress, 1);
  progressRow->addWidget(m_stopButton);
  layout->addLayout(progressRow);

  auto* lower = new QHBoxLayout;
  m_measurements = new QTableWidget(0, kColumns, central);
  m_measurements->setObjectName(QStringLiteral("measurements"));
  m_measurements->setHorizontalHeaderLabels(
      {tr("Measurement"), tr("Value"), tr("Limits"), tr("Verdict")});
  m_measurements->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  m_measurements->horizontalHeader()->setStretchLastSection(true);
  m_measurements->verticalHeader()->hide();
  m_measurements->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_measurements->setSelectionMode(QAbstractItemView::NoSelection);
  // A click on the table leaves the focus in the serial field.
  m_measurements->setFocusPolicy(Qt::NoFocus);
  lower->addWidget(m_measurements, 3);

  auto* tallyColumn = new QVBoxLayout;
  m_tally = headerLabel(central);
  m_tally->setObjectName(QStringLiteral("tally"));
  m_lastUnits = new QLabel(central);
  m_lastUnits->setObjectName(QStringLiteral("lastUnits"));
  m_lastUnits->setTextFormat(Qt::PlainText);
  m_lastUnits->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  QFont fixed = m_lastUnits->font();
  fixed.setFamily(QStringLiteral("monospace"));
  fixed.setStyleHint(QFont::Monospace);
  m_lastUnits->setFont(fixed);
  // On a low window the oldest lines go, rather than push the window's
  // bottom off the screen.
  m_lastUnits->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  tallyColumn->addWidget(m_tally);
  tallyColumn->addWidget(m_lastUnits, 1);
  lower->addLayout(tallyColumn, 2);
  layout->addLayout(lower, 1);
  setCentralWidget(central);
  m_spool = new QLabel(this);
  m_spool->setObjectName(QStringLiteral("spool"));
  m_spool->setStyleSheet(kErrorStyle);
  m_spool->hide();
  statusBar()->addPermanentWidget(m_spool);
  m_spoolRetry = new QTimer(this);
  // Single shot: showStoreState and showSpool start it again only while the store is away or runs
  // are left in the spool, so the retries end by themselves.
  m_spoolRetry->setSingleShot(true);
  m_spoolRetry->setInterval(kSpoolRetryMs);
  connect(m_spoolRetry, &QTimer::timeout, this, &StationWindow::readTally);
  m_tallyTurn = new QTimer(this);
  // Single shot as well, because showTally works out a new wait each time, up to the next change
  // of shift.
  m_tallyTurn->setSingleShot(true);
  // A coarse timer may end minutes early on a wait of hours, before the
  // shift has changed.
  m_tallyTurn->setTimerType(Qt::PreciseTimer);
  connect(m_tallyTurn, &QTimer::timeout, this, &StationWindow::readTally);

  // A click leaves the focus in the serial field; the scanner's keys never
  // reach a button (eventFilter).
  for (QPushButton* button : {m_retestButton, m_certificateButton, m_stopButton}) {
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
  }
  connect(m_stopButton, &QPushButton::clicked, this, &StationWindow::stopRun);
  connect(m_retestButton, &QPushButton::clicked, this, &StationWindow::retest);
  connect(m_certificateButton, &QPushButton::clicked, this, &StationWindow::saveCertificate);
  // Esc and the stop button share stopRun, and setIdle enables both for the length of a run only.
  m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(m_escape, &QShortcut::activated, this, &StationWindow::stopRun);
  showVerdict(tr("READY"), tr("Scan a serial number to start the test."), kWaitingStyle);
}

void StationWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  m_openPlanAction =
      file->addAction(tr("&Open plan..."), QKeySequence::Open, this, &StationWindow::choosePlan);
  m_openPlanAction->setObjectName(QStringLiteral("openPlan"));
  m_databaseAction = file->addAction(tr("Results &store..."), this, &StationWindow::changeDatabase);
  m_databaseAction->setObjectName(QStringLiteral("database"));
  // Locked items stay in sight, disabled, with the reason on hover.
  file->setToolTipsVisible(true);
  for (const auto& [action, locked, key] :
       {std::tuple(m_openPlanAction, m_locks.plan, "lock_plan"),
        std::tuple(m_databaseAction, m_locks.database, "lock_database")}) {
    // Only the reason is set here. setIdle does the disabling and looks at the locks each time, so
    // that the end of a run does not open a locked item.
    if (locked) {
      action->setToolTip(
          tr("Locked by the site: %1 in %2").arg(QLatin1String(key), m_setup.siteFile));
    }
  }
  m_certificateAction = file->addAction(tr("Save &certificate..."), QKeySequence::Save, this,
                                        &StationWindow::saveCertificate);
  file->addSeparator();
  file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
  QMenu* view = menuBar()->addMenu(tr("&View"));
  m_fullScreenAction = view->addAction(tr("&Full screen"), QKeySequence(Qt::Key_F11), this,
                                       &StationWindow::toggleFullScreen);
  // Shortcuts of a menu bar hidden in full screen still work.
  addAction(m_fullScreenAction);
  QMenu* operatorMenu = menuBar()->addMenu(tr("&Operator"));
  m_operatorAction =
      operatorMenu->addAction(tr("&Change operator..."), this, &StationWindow::changeOperator);
  m_workOrderAction =
      operatorMenu->addAction(tr("&Work order..."), this, &StationWindow::changeWorkOrder);
  m_workOrderAction->setObjectName(QStringLiteral("workOrder"));
  QMenu* scannerMenu = menuBar()->addMenu(tr("Sca&nner"));
  // An action group is exclusive unless told otherwise, which keeps one terminator checked at a
  // time.
  auto* terminators = new QActionGroup(this);
  for (const ScanTerminator terminator :
       {ScanTerminator::Enter, ScanTerminator::Tab, ScanTerminator::CrLf}) {
    const QString name = scanTerminatorName(terminator);
    QAction* action = scannerMenu->addAction(tr("Scans end with %1").arg(name), this,
                                             [this, terminator] { chooseTerminator(terminator); });
    action->setObjectName(QStringLiteral("terminator ") + name);
    action->setCheckable(true);
    action->setChecked(terminator == m_scanInput.terminator());
    terminators->addAction(action);
  }
}

// A plan that cannot be read also closes the one before it: m_plan is emptied, so setIdle disables
// the serial field. The path in m_setup stays that of the last plan opened, and nothing is written
// to the settings.
void StationWindow::openPlan(const QString& path) {
  const PlanRead read = readPlanFile(path);
  if (!read.file) {
    showStatus(read.error);
    showVerdict(tr("NO PLAN"), read.error + tr("\nOpen a plan: File > Open plan (Ctrl+O)."),
                kWaitingStyle);
    m_plan.reset();
  } else {
    m_plan = read.file;
    m_setup.planPath = QFileInfo(path).absoluteFilePath();
    // The approval belonged to the plan before. It is unknown until the store answers the
    // readTally below, and unknown does not raise the engineering banner.
    m_planApproved.reset();
    fillPlanRows();
    remember();
  }
  showHeader();
  setIdle(true);
  readTally();
}

// The open plan's folder; else the plans installed with the program; else
// the working folder.
QString StationWindow::planFolder() const {
  if (!m_setup.planPath.isEmpty()) {
    return QFileInfo(m_setup.planPath).absolutePath();
  }
  const QDir installed(QDir(QCoreApplication::applicationDirPath())
                           .filePath(QStringLiteral(DULO517_INSTALLED_PLANS_DIR)));
  return installed.exists() ? installed.absolutePath() : QDir::currentPath();
}

void StationWindow::choosePlan() {
  if (m_running) {
    return;
  }
  const QString path = QFileDialog::getOpenFileName(this, tr("Open test plan"), planFolder(),
                                                    tr("Test plans (*.toml)"));
  if (!path.isEmpty()) {
    openPlan(path);
  }
}

// The address is remembered as --database's is, and the store thread's one
// connection replaced; spooled runs go to the store in use once it answers.
void StationWindow::changeDatabase() {
  if (m_running) {
    return;
  }
  bool ok = false;
  const QString text =
      QInputDialog::getText(this, tr("Results store"),
                            tr("The results store: sqlite:PATH or "
                               "postgresql://USER@HOST:PORT/DATABASE"),
                            QLineEdit::Normal, m_database ? m_database->display() : QString(), &ok)
          .trimmed();
  // Done whether or not the dialog was cancelled: it gives the focus back to the serial field, so
  // that the next scan lands there.
  setIdle(true);
  if (!ok || text.isEmpty()) {
    return;
  }
  QString error;
  const std::optional<DatabaseAddress> address =
      DatabaseAddress::resolve(text, m_setup.simulated, &error);
  if (!address) {
    showStatus(tr("The results store is not changed: %1").arg(error));
    return;
  }
  m_database = address;
  m_databaseError.clear();
  // The problem was the old store's and would make startRun refuse; the new store's own state
  // comes back from connectStore.
  m_storeProblem.clear();
  // Has to be set before remember, which writes the database address only when databaseOption is
  // not empty.
  m_setup.databaseOption = address->display();
  remember();
  // Queued ahead of readTally's job, so that the tally is read from the new store.
  connectStore();
  showHeader();
  readTally();
}

void StationWindow::changeOperator() {
  if (m_running) {
    return;
  }
  // Cancel gives none and leaves the operator as it was. Nothing is written to the settings in
  // that case.
  if (const auto name =
          askOperator(this, m_setup.operatorName, m_remembered.badges, m_scanInput.terminator())) {
    m_setup.operatorName = *name;
    remember();
    showHeader();
  }
  setIdle(true);
}

void StationWindow::changeWorkOrder() {
  if (m_running) {
    return;
  }
  if (const auto workOrder = askWorkOrder(this, m_workOrder)) {
    m_workOrder = *workOrder;
    remember();
    showHeader();
  }
  setIdle(true);
}

void StationWindow::showHeader() {
  QString title = QStringLiteral("DULO-517 Station");
  if (m_plan) {
    const TestPlan& plan = m_plan->plan;
    QString planText =
        tr("Plan: %1, version %2, part %3").arg(plan.name, plan.version, plan.partNumber);
    m_planLabel->setText(planText);
    title += QStringLiteral(" - %1 %2").arg(plan.name, plan.version);
  } else {
    m_planLabel->setText(tr("Plan: none. Open one: File > Open plan (Ctrl+O)."));
  }
  if (m_setup.simulated) {
    title += tr(" (simulated module)");
  }
  setWindowTitle(title);
  const QString station = m_setup.station.isEmpty() ? QSysInfo::machineHostName() : m_setup.station;
  // m_planApproved is optional, so the comparison holds only for a known "no". While the store has
  // not answered, the banner stays hidden.
  m_engineering->setVisible(m_plan && m_planApproved == false);
  const QString operatorName = m_setup.operatorName.isEmpty() ? loginName() : m_setup.operatorName;
  const QString workOrder =
      m_workOrder.isEmpty() ? QString() : tr("   Work order: %1").arg(m_workOrder);
  // When there is no address, the reason takes its place in the line.
  m_benchLabel->setText(tr("Station: %1   Operator: %2%3   Database: %4")
                            .arg(station, operatorName, workOrder,
                                 m_database ? m_database->display() : m_databaseError));
}

void StationWindow::fillPlanRows() {
  // Deletes the old items, and with them the values, verdicts and colours of the last run.
  m_measurements->setRowCount(0);
  if (!m_plan) {
    return;
  }
  const std::vector<PlanMeasurement> planned = planMeasurements(m_plan->plan);
  m_measurements->setRowCount(static_cast<int>(planned.size()));
  for (int row = 0; row < static_cast<int>(planned.size()); ++row) {
    const PlanMeasurement& measurement = planned[row];
    const QString limits = limitsWithUnit(measurement.limits.low, measurement.limits.high,
                                          measurement.expected, measurement.unit);
    const QStringList cells{measurement.name, QString(), limits, QString()};
    for (int column = 0; column < kColumns; ++column) {
      // Each cell gets an item, even an empty one: showStep sets text and background through
      // item(row, column), which is null for a cell that has none.
      m_measurements->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
  }
}

// Refuses before it changes anything about the last run: until the checks have passed,
// m_lastSerial and m_lastRunId still belong to the previous unit, so that Retest and the
// certificate go on working after a refused scan.
void StationWindow::startRun(const QString& typed) {
  if (m_running) {
    return;
  }
  if (!m_plan) {
    showStatus(tr("No plan: open one with File > Open plan (Ctrl+O)."));
    return;
  }
  const SerialCheck serial = checkSerial(typed, m_plan->plan.serialPattern);
  if (!serial.serial) {
    // The technician reads an example, not the pattern's regular expression.
    const QString example = m_plan->plan.serialExample;
    showVerdict(tr("NOT TESTED"),
                example.isEmpty() ? capitalised(serial.error) + tr(". Scan again.")
                                  : tr("Not a serial this plan tests; one looks like %1. Scan "
                                       "again.")
                                        .arg(example),
                kWaitingStyle);
    m_serial->selectAll();
    return;
  }
  if (!m_database) {
    showVerdict(tr("NOT TESTED"), m_databaseError, kWaitingStyle);
    return;
  }
  // Set only for a store that cannot be used as it is. One that is merely away leaves this empty,
  // and the run goes ahead and is spooled.
  if (!m_storeProblem.isEmpty()) {
    showVerdict(tr("NOT TESTED"), m_storeProblem, kWaitingStyle);
    return;
  }
  m_lastSerial = *serial.serial;
  // Emptied so that no certificate of an earlier run can be saved under the new serial. showStored
  // sets it again once this run is in the store.
  m_lastRunId.clear();
  m_serial->setText(m_lastSerial);
  fillPlanRows();
  m_progress->setRange(0, plannedReadings(m_plan->plan));
  m_progress->setValue(0);
  showVerdict(tr("TESTING"), tr("Serial %1").arg(m_lastSerial), kRunningStyle);
  showScanHint(QString(), false);
  showStatus(tr("Testing %1: Esc stops after the reading in progress.").arg(m_lastSerial));
  m_running = true;
  // Cleared here and not in beginRun: an Esc pressed while the store counts the attempts must
  // still be seen by runAttempts.
  m_stop = false;
  setIdle(false);

  // The order holds copies of the plan and the names, so that the run thread does not read members
  // the window may change meanwhile.
  const RunOrder order{
      *m_plan,
      m_lastSerial,
      {m_setup.operatorName, m_setup.station, QStringLiteral(DULO517_VERSION), m_setup.simulated,
       m_setup.simulatedUnit, m_referenceAccuracyPpm, m_workOrder},
      m_setup.moduleAddress};
  // A plan without a limit begins at once. With one, the store is asked first, unless it left an
  // earlier check unanswered and has been silent since.
  if (!order.plan.plan.maxAttempts) {
    beginRun(order);
  } else if (m_storeSilent) {
    runAttempts(order, std::nullopt, tr("the store has not answered yet"));
  } else {
    checkAttempts(order);
  }
}

// The store counts the serial's failed runs before the module is touched. A
// store that has not answered within kAttemptsWaitMs lets the run go on
// unchecked, as one that is away does, rather than hold the unit; so do the
// runs after it, without the wait, until the store answers again.
void StationWindow::checkAttempts(const RunOrder& order) {
  // Numbers this check, because two answers race for it, the store's and the timer's. If check 5
  // is answered at once and check 6 starts before the timer of 5 fires, that timer finds 6 in
  // m_attemptsCheck and does nothing.
  const int check = ++m_attemptsCheck;
  m_checkedOrder = order;
  m_storeThread->post(
      [this, check, record = startRecord(order), most = order.plan.plan.maxAttempts] {
        QString why;
        const std::optional<QString> refusal = m_store->refusal(record, most, &why);
        postTo(this, [this, check, refusal, why] { attemptsChecked(check, refusal, why, true); });
      });
  QTimer::singleShot(kAttemptsWaitMs, this, [this, check] {
    if (check == m_attemptsCheck && m_checkedOrder) {
      m_storeSilent = true;
      attemptsChecked(check, std::nullopt, tr("the store does not answer"), false);
    }
  });
}

void StationWindow::attemptsChecked(int check, const std::optional<QString>& refusal,
                                    const QString& why, bool fromStore) {
  // Comes before the test for a late answer on purpose: an answer too late for its own run still
  // shows that the store is back, and the next run is checked again.
  if (fromStore) {
    m_storeSilent = false;
  }
  if (check != m_attemptsCheck || !m_checkedOrder) {
    return;  // answered already, by the store or by the wait's end
  }
  // The exchange empties m_checkedOrder before the run starts, so that the second of the two
  // answers finds nothing and cannot start the run twice.
  runAttempts(*std::exchange(m_checkedOrder, std::nullopt), refusal, why);
}

// Refused, else run, with a word when its failed runs were not counted.
void StationWindow::runAttempts(const RunOrder& order, const std::optional<QString>& refusal,
                                const QString& why) {
  // Three cases: a text refuses the run, an empty text means that the count allows it, and none
  // means that the runs could not be counted. In the last case the run goes on, and why is shown
  // to the operator.
  if (refusal && !refusal->isEmpty()) {
    notRun(order.serial, capitalised(*refusal) + QLatin1Char('.'));
    return;
  }
  // Esc, or the window closed, while the store counted.
  if (m_stop) {
    notRun(order.serial, tr("Stopped before the test began."));
    return;
  }
  beginRun(order);
  if (!refusal) {
    showStatus(tr("Testing %1; its failed runs are not counted: %2. Esc stops after the reading "
                  "in progress.")
                   .arg(order.serial, why));
  }
}

// Nothing ran, nothing is kept.
void StationWindow::notRun(const QString& serial, const QString& why) {
  m_running = false;
  showVerdict(tr("NOT TESTED"), why, kWaitingStyle);
  showStatus(tr("%1 not tested: %2").arg(serial, why));
  m_serial->clear();
  setIdle(true);
  emit runFinished();
  // m_unsaved is left alone, as beginRun has not counted this run. Earlier runs may still be on
  // their way to the store, and a requested close waits for them.
  if (m_closeWhenDone && m_unsaved == 0) {
    close();
  }
}

void StationWindow::beginRun(const RunOrder& order) {
  // Made anew after the attempts were checked, so that the start time is that of the run and not
  // of the wait for the store.
  const TestRecord record = startRecord(order);
  // Counts the runs handed over and not yet reported back; showStored takes each off again,
  // whether it was stored, spooled or lost.
  ++m_unsaved;
  // Queued before the run's steps, so that the store thread begins the
  // record before it saves them, whenever it comes to it.
  m_storeThread->post([this, record] {
    int runs = 0;
    m_store->begin(record, &runs);
    postTo(this, [this, serial = record.serial, runs] {
      // The count may come late. It replaces the detail text only while this serial is still under
      // test, as it would otherwise wipe out a verdict's explanation.
      if (runs > 0 && m_running && serial == m_lastSerial) {
        m_verdictDetail->setText(tr("Serial %1, %2").arg(serial, runCountText(runs)));
      }
    });
  });
  RunProgress progress;
  // Called while the run thread is at work, so the record is copied into both jobs, and the
  // widgets are reached only through postTo.
  progress.stepFinished = [this](const TestRecord& sofar, int stepIndex) {
    m_storeThread->post([this, sofar, stepIndex] { m_store->saveStep(sofar, stepIndex); });
    postTo(this, [this, sofar, stepIndex] { showStep(sofar, stepIndex); });
  };
  progress.readingTaken = [this](int taken, int planned) {
    postTo(this, [this, taken, planned] { showProgress(taken, planned); });
  };
  m_runThread->post([this, order, record, progress] {
    const TestRecord ended = carryOutRun(order, record, m_stop, progress);
    postTo(this, [this, ended] { showRunEnd(ended); });
    // Queued from the same thread as the steps' jobs and after them, so that the store sees begin,
    // the steps and finish in that order. The verdict does not wait for it.
    m_storeThread->post([this, ended] {
      const RunDone done = m_store->finish(ended);
      postTo(this, [this, done] { showStored(done); });
    });
  });
}

void StationWindow::stopRun() {
  // A second Esc changes nothing. During the attempts check, m_stop is set in the same way, and
  // runAttempts ends the run before it has begun.
  if (m_running && !m_stop) {
    m_stop = true;
    showStatus(tr("Stopping: the run ends after the reading in progress."));
  }
}

void StationWindow::retest() {
  if (!m_lastSerial.isEmpty()) {
    // Goes past takeScan, which refuses a scan of the serial just tested, and so is the way to run
    // the same unit again.
    startRun(m_lastSerial);
  }
}

void StationWindow::showStep(const TestRecord& record, int stepIndex) {
  for (const MeasurementRecord& measurement : record.measurements) {
    // The record holds the measurements of all steps so far, and the earlier rows are already
    // filled in.
    if (measurement.stepIndex != stepIndex) {
      continue;
    }
    const QList<QTableWidgetItem*> found =
        m_measurements->findItems(measurement.name, Qt::MatchExactly);
    for (QTableWidgetItem* nameItem : found) {
      // findItems searches all columns, and a value or a limit might read the same as a
      // measurement's name.
      if (nameItem->column() != kName) {
        continue;
      }
      const int row = nameItem->row();
      const bool failed = measurement.outcome == Outcome::Fail;
      m_measurements->item(row, kValue)->setText(valueText(measurement));
      // The limits are written again from the record, so that the row shows those the verdict was
      // given against.
      m_measurements->item(row, kLimits)
          ->setText(limitsWithUnit(measurement.low, measurement.high, measurement.expected,
                                   measurement.unit));
      QTableWidgetItem* result = m_measurements->item(row, kResult);
      result->setText(measurementVerdictText(measurement));
      QFont font = result->font();
      font.setBold(failed || measurement.marginal);
      result->setFont(font);
      for (int column = 0; column < kColumns; ++column) {
        m_measurements->item(row, column)->setBackground(rowBrush(measurement));
      }
      m_measurements->scrollToItem(nameItem);
    }
  }
}

void StationWindow::showProgress(int taken, int planned) {
  // The range goes first: QProgressBar ignores a value that lies outside it.
  m_progress->setRange(0, planned);
  m_progress->setValue(taken);
}

// The failed measurements in the plan's words (its title, else the name,
// and its repair hint); a run that stopped at its first failure names that
// one alone.
QString StationWindow::failureText(const TestRecord& record) const {
  QStringList failures;
  for (const MeasurementRecord& measurement : record.measurements) {
    const std::vector<PlanStep>& steps = m_plan->plan.steps;
    // A measurement whose step lies past the plan's last one is left out rather than read beyond
    // the end of the steps.
    if (measurement.outcome != Outcome::Fail || measurement.stepIndex >= int(steps.size())) {
      continue;
    }
    const PlanStep& step = steps[measurement.stepIndex];
    // A step titled "5 V rail" with the hint "check R3" and no reading becomes "5 V rail: not
    // measured (check R3)".
    QString text = step.title.isEmpty() ? measurement.name : step.title;
    if (!measurement.value) {
      text += tr(": not measured");
    }
    if (!step.hint.isEmpty()) {
      text += QStringLiteral(" (") + step.hint + QLatin1Char(')');
    }
    failures << text;
    if (m_plan->plan.stop == StopPolicy::FirstFail) {
      break;
    }
  }
  return tr("Failed: %1").arg(failures.join(QStringLiteral("; ")));
}

// The verdict as soon as the module is done; where the record went follows
// from the store thread.
void StationWindow::showRunEnd(const TestRecord& record) {
  // A record without an outcome is shown as an error, so that a missing result cannot look like a
  // pass.
  const Outcome outcome = record.outcome.value_or(Outcome::Error);
  m_running = false;
  // The first line holds nothing but the serial: showStored later adds at its end where the record
  // went, ahead of the lines appended below.
  QString detail = tr("Serial %1").arg(record.serial);
  if (outcome == Outcome::Fail) {
    detail += QStringLiteral("\n") + failureText(record);
  }
  if (const QString marginal = marginalText(record); !marginal.isEmpty()) {
    detail +=
        QStringLiteral("\n") + tr("%1, close to a limit: %2").arg(marginal, marginalNames(record));
  }
  if (!record.reason.isEmpty()) {
    detail += QStringLiteral("\n") + capitalised(record.reason);
  }
  showVerdict(outcomeName(outcome), detail, styleOf(outcome));
  m_sounds->play(outcome);
  scrollToFirstFailure(record);
  // Emptied with the verdict, so that no scan joins the serial just tested.
  m_serial->clear();
  setIdle(true);
}

// The run scrolled the table to its last step; the repair bench wants the
// first failure.
void StationWindow::scrollToFirstFailure(const TestRecord& record) {
  for (const MeasurementRecord& measurement : record.measurements) {
    if (measurement.outcome != Outcome::Fail) {
      continue;
    }
    for (QTableWidgetItem* item : m_measurements->findItems(measurement.name, Qt::MatchExactly)) {
      if (item->column() == kName) {
        m_measurements->scrollToItem(item, QAbstractItemView::PositionAtTop);
        return;
      }
    }
  }
}

void StationWindow::showStored(const RunDone& done) {
  const TestRecord& record = done.record;
  const QString outcome = outcomeName(record.outcome.value_or(Outcome::Error));
  --m_unsaved;
  // A later run may have begun meanwhile: the verdict shown is then its own.
  const bool shown = !m_running && record.serial == m_lastSerial;
  // A count above 0 means that the run is in the store, so the approval in the record is the
  // store's answer. For a spooled run it may not have been looked up, and the header keeps what it
  // had.
  if (done.runCount > 0) {
    m_planApproved = record.plan.approved;
  }
  if (shown) {
    // saveCertificate loads the run from the store, so only a stored run may be offered for a
    // certificate.
    m_lastRunId = done.runCount > 0 ? record.runId : QString();
    QString where;
    if (done.runCount > 0) {
      where = QStringLiteral(", ") + runCountText(done.runCount);
    } else if (done.spooled) {
      where = tr(", record spooled: the store cannot be reached");
    } else {
      where = tr(", RECORD NOT KEPT: %1").arg(done.spoolError);
    }
    QString detail = m_verdictDetail->text();
    // Puts the text at the end of the first line: "Serial A17", a line break and "Failed: ..."
    // becomes "Serial A17, run 2 of this serial" with the failures still below. Without a line
    // break it goes at the very end.
    const qsizetype lineEnd = detail.indexOf(QLatin1Char('\n'));
    detail.insert(lineEnd < 0 ? detail.size() : lineEnd, where);
    m_verdictDetail->setText(detail);
  }
  if (done.runCount > 0) {
    showStatus(tr("%1 %2 kept in %3.").arg(record.serial, outcome, m_database->display()));
  } else if (done.spooled) {
    showStatus(tr("%1 %2 spooled: %3").arg(record.serial, outcome, done.storeError));
    m_spool->setText(tr(" Spooled runs wait for the store, not uploaded yet "));
    m_spool->setToolTip(done.storeError);
    m_spool->show();
  } else {
    showStatus(tr("%1 %2 NOT KEPT: %3").arg(record.serial, outcome, done.spoolError));
  }
  showHeader();
  // Called again because the certificate button depends on m_lastRunId, which was set just now.
  // During a later run it would wrongly free the controls.
  if (!m_running) {
    setIdle(true);
  }
  readTally();
  emit runFinished();
  // The close that closeEvent put off is made up for here, once no run is in hand and the last
  // record has been dealt with.
  if (m_closeWhenDone && !m_running && m_unsaved == 0) {
    close();
  }
}

void StationWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  fitFonts();
}

// The verdict and the serial as large as the window's height allows, so that
// the steps' table keeps room on a low screen.
void StationWindow::fitFonts() {
  // At a height of 540 the share is 0.75, which gives 42 points for the verdict and 19 for the
  // serial. At 240 it is a third, and the lower limits of 22 and 14 hold. The cap of 1 keeps a
  // tall window at the full sizes.
  const double share = std::min(1.0, double(height()) / kPreferredSize.height());
  const auto fit = [share](QWidget* widget, int most, int least) {
    QFont font = widget->font();
    font.setPointSize(std::max(least, int(most * share)));
    widget->setFont(font);
  };
  fit(m_verdict, kVerdictPoints, kLeastVerdictPoints);
  fit(m_serial, kSerialPoints, kLeastSerialPoints);
  fit(m_serialLabel, kSerialPoints, kLeastSerialPoints);
}

void StationWindow::toggleFullScreen() {
  // Flips the full screen bit alone, so that a maximised window is maximised again afterwards.
  setWindowState(windowState() ^ Qt::WindowFullScreen);
  remember();
}

void StationWindow::showVerdict(const QString& words, const QString& detail, const QString& style) {
  m_verdict->setText(words);
  m_verdict->setStyleSheet(style);
  m_verdictDetail->setText(detail);
}

// The store thread's connection, made at start so that a store that cannot
// be opened is said at once, not after the first unit.
void StationWindow::connectStore() {
  if (!m_database) {
    return;
  }
  m_storeThread->post([this, database = *m_database] {
    // A new StationStore has made no attempt yet, so its connect tries at once instead of waiting
    // out kRetryAfterMs. The assignment destroys the old store on this same thread, where its
    // connection belongs.
    m_store = std::make_unique<StationStore>(database, &m_closing);
    const QString problem = m_store->connect();
    const bool unreachable = m_store->unreachable();
    postTo(this, [this, problem, unreachable] { showStoreState(problem, unreachable); });
  });
}

void StationWindow::showStoreState(const QString& problem, bool unreachable) {
  // Only a store that cannot be used is noted and stops startRun; an unreachable one clears the
  // note, as runs can be spooled meanwhile.
  m_storeProblem = unreachable ? QString() : problem;
  // The spool notice is not hidden here: runs may still be waiting in the folder, and showSpool
  // decides that after the upload.
  if (problem.isEmpty()) {
    return;
  }
  if (unreachable) {
    showStatus(tr("Runs are spooled until the store answers: %1").arg(problem));
    m_spool->setText(tr(" Store away: runs are spooled, not uploaded yet "));
    m_spool->setToolTip(problem);
    m_spool->show();
    m_spoolRetry->start();
  } else {
    showStatus(tr("The store cannot be used: %1").arg(problem));
    // A run in hand keeps its own verdict text. The status line above has told the problem
    // already.
    if (!m_running) {
      showVerdict(tr("NO STORE"), problem, kErrorStyle);
    }
  }
}

void StationWindow::readTally() {
  if (!m_database) {
    return;
  }
  // The station, the plan and the shifts are copied here, on the window's thread, so that the job
  // on the store thread does not read members that may change under it.
  const QString station = m_setup.station.isEmpty() ? QSysInfo::machineHostName() : m_setup.station;
  const std::optional<PlanIdentity> plan =
      m_plan ? std::optional<PlanIdentity>({m_plan->plan.name,
                                            m_plan->plan.version,
                                            m_plan->plan.partNumber,
                                            m_plan->sha256,
                                            false,
                                            {}})
             : std::nullopt;
  // Also the background's retry of a store away: the one connection is
  // tried again, and only a store that answers is given the spool.
  m_storeThread->post([this, station, plan, shiftStarts = m_remembered.shiftStarts] {
    // Cheap to call often: an open store returns at once, and shortly after a failed attempt the
    // earlier error comes back without another wait.
    QString error = m_store->connect();
    const bool unreachable = m_store->unreachable();
    postTo(this, [this, error, unreachable] { showStoreState(error, unreachable); });
    if (error.isEmpty()) {
      // The spool is uploaded before the tally is read, so that the runs just uploaded are counted
      // in it.
      const SyncResult sync = syncSpool(spoolFolder(), m_store->address(), &m_closing);
      postTo(this, [this, sync] { showSpool(sync); });
    }
    DayTally tally;
    bool approved = false;
    // Null when connect failed. The error from above then goes to showTally with an empty tally.
    if (ResultsStore* store = m_store->store()) {
      // Every run at the station counts, engineering and simulated alike:
      // the tally is what the station did.
      if (const auto read = readDayTally(*store, station, shiftStarts, QDateTime::currentDateTime(),
                                         kLastUnits)) {
        tally = *read;
      } else {
        error = store->lastError();
      }
      approved = plan && store->isApproved(*plan);
    }
    postTo(this, [this, tally, approved, error] { showTally(tally, approved, error); });
  });
}

void StationWindow::showTally(const DayTally& tally, bool approved, const QString& error) {
  const QDateTime now = QDateTime::currentDateTime();
  // Started before the error is looked at, so that the next change of shift is read even when this
  // read failed. A change 200 ms away is waited for 1000 ms.
  m_tallyTurn->start(std::chrono::milliseconds(std::max<int64_t>(
      kLeastTallyTurnMs, now.msecsTo(nextTallyChange(m_remembered.shiftStarts, now)))));
  if (!error.isEmpty()) {
    m_tally->setText(tr("Tally: the store cannot be read"));
    showStatus(error);
    emit tallyShown();
    return;
  }
  // Reached only when the store could be read; after an error the approval known before stays.
  if (m_plan) {
    m_planApproved = approved;
    showHeader();
  }
  m_tally->setText(tallyText(tally, m_plan ? &m_plan->plan : nullptr));
  QStringList lines;
  for (const TestRecord& run : tally.last) {
    // The outcome is padded to 10 characters, the length of UNFINISHED, which lines the serials up
    // in the fixed-width font. A run without an outcome was begun in the store but has no end
    // there.
    lines
        << QStringLiteral("%1  %2  %3")
               .arg(QDateTime::fromMSecsSinceEpoch(run.startedMs).toString(QStringLiteral("HH:mm")),
                    (run.outcome ? outcomeName(*run.outcome) : tr("UNFINISHED")).leftJustified(10),
                    run.serial);
  }
  m_lastUnits->setText(lines.isEmpty() ? tr("No unit tested yet.")
                                       : tr("Last units:\n") + lines.join(QLatin1Char('\n')));
  emit tallyShown();
}

void StationWindow::showSpool(const SyncResult& sync) {
  if (sync.uploaded > 0) {
    showStatus(tr("Spooled runs uploaded: %1.").arg(sync.uploaded));
  }
  // Comes after the uploads' text and so is the one that stays when both apply: a run that was not
  // uploaded matters more.
  if (!sync.quarantined.isEmpty()) {
    showStatus(tr("Not uploaded: %1").arg(sync.quarantined.join(QStringLiteral("; "))));
  }
  // Nothing is left waiting: the notice goes and the retry timer is not started again.
  if (sync.left.isEmpty()) {
    m_spool->hide();
    return;
  }
  m_spool->setText(
      tr(" Spooled runs wait for the store: %1, not uploaded yet ").arg(sync.left.size()));
  m_spool->setToolTip(sync.left.join(QLatin1Char('\n')));
  m_spool->show();
  m_spoolRetry->start();
}

void StationWindow::saveCertificate() {
  if (m_running || m_lastRunId.isEmpty() || !m_database) {
    showStatus(tr("No finished run to certify yet."));
    return;
  }
  // The serial and the first eight characters of the run's id: A17 and an id that begins with
  // 3f2a9c1e suggest A17-3f2a9c1e.pdf, so that two runs of one serial get different names.
  const QString suggested = QStringLiteral("%1-%2.pdf").arg(m_lastSerial, m_lastRunId.left(8));
  // The dialog does not ask about a file that already exists; what happens to it is left to
  // issueCertificateFile.
  const QString path =
      QFileDialog::getSaveFileName(this, tr("Save certificate"), QDir::home().filePath(suggested),
                                   tr("PDF (*.pdf)"), nullptr, QFileDialog::DontConfirmOverwrite);
  setIdle(true);
  if (path.isEmpty()) {
    return;
  }
  // Copied because the next run may empty m_lastRunId before the store thread comes to this job.
  const QString runId = m_lastRunId;
  // Read at each save, so that a change the administrator made since the
  // start is on the next certificate.
  const SiteSettingsRead site = readSiteSettings(m_setup.siteFile, benchSiteSettingsPath());
  const QString warnings = site.problems.isEmpty()
                               ? QString()
                               : tr(" (warning: %1)").arg(site.problems.join(QStringLiteral("; ")));
  const CertificateIssuer issuer{
      m_setup.operatorName.isEmpty() ? loginName() : m_setup.operatorName, loginName(),
      site.settings};
  showStatus(tr("Writing the certificate to %1...").arg(path));
  m_storeThread->post([this, runId, path, issuer, warnings] {
    QString error = m_store->connect();
    // Without a store the error from connect stays and is what the operator reads. An error still
    // empty at the end means that the certificate was saved.
    if (ResultsStore* store = m_store->store()) {
      if (const auto record = store->loadRun(runId)) {
        issueCertificateFile(*store, *record, issuer, path, &error);
      } else {
        error = store->lastError();
      }
    }
    const QString text = error.isEmpty() ? tr("Certificate saved: %1").arg(path)
                                         : tr("Certificate not saved: %1").arg(error);
    postTo(this, [this, text, warnings] { showStatus(text + warnings); });
  });
}

// The one place that decides which controls are live. idle means that no run is in hand; ready
// also needs a plan, so that without one the menus work but the serial field does not.
void StationWindow::setIdle(bool idle) {
  const bool ready = idle && m_plan.has_value();
  m_serial->setEnabled(ready);
  m_retestButton->setEnabled(ready && !m_lastSerial.isEmpty());
  m_certificateButton->setEnabled(idle && !m_lastRunId.isEmpty());
  m_certificateAction->setEnabled(idle && !m_lastRunId.isEmpty());
  m_openPlanAction->setEnabled(idle && !m_locks.plan);
  m_databaseAction->setEnabled(idle && !m_locks.database);
  m_operatorAction->setEnabled(idle);
  m_workOrderAction->setEnabled(idle);
  m_stopButton->setEnabled(!idle);
  m_escape->setEnabled(!idle);
  if (ready) {
    m_serial->setFocus();
  } else if (!idle) {
    // Disabling the serial field takes the focus from it. The table gets it instead, so that keys
    // scanned during a run still reach a widget of this window and can be refused.
    m_measurements->setFocus();
  }
}

void StationWindow::remember() {
  if (m_setup.settingsPath.isEmpty()) {
    return;
  }
  // Starts from what was read, so that the members not set below, such as the terminator and the
  // shifts, keep their values.
  StationSettings settings = m_remembered;
  settings.planPath = m_setup.planPath;
  settings.operatorName = m_setup.operatorName;
  settings.workOrder = m_workOrder;
  // databaseOption is filled by --database or by the menu. An address that came from the
  // environment or the default is therefore not written as the remembered one.
  if (!m_setup.databaseOption.isEmpty() && m_database) {
    settings.database = m_database->display();
  }
  settings.geometry = saveGeometry();
  settings.fullScreen = isFullScreen();
  try {
    writeStationSettings(m_setup.settingsPath, settings);
    // Taken over only after the write has succeeded, so that m_remembered does not run ahead of
    // the file. A failed write is told, and the station goes on.
    m_remembered = settings;
  } catch (const IniWriteError& error) {
    showStatus(QString::fromUtf8(error.what()));
  }
}

void StationWindow::showStatus(const QString& text) { statusBar()->showMessage(text); }

void StationWindow::closeEvent(QCloseEvent* event) {
  if (running()) {
    // The close is put off, not dropped: notRun or showStored calls close again once the run has
    // ended and nothing is unsaved. When the run is over and only its saving is left, stopRun does
    // nothing.
    m_closeWhenDone = true;
    stopRun();
    event->ignore();
    return;
  }
  remember();
  event->accept();
}

bool StationWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* receiver = static_cast<QWidget*>(watched);
    // A dialog is a window of its own, so the keys typed there pass by and do not end up in the
    // serial field.
    if (receiver->window() == this) {
      return readScanKey(receiver, *static_cast<QKeyEvent*>(event));
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Gives true when the key is used up and false when the receiver is to get it as usual.
// m_scanInput judges each key from its kind, its text and whether a run is in hand.
bool StationWindow::readScanKey(QWidget* receiver, const QKeyEvent& key) {
  const ScanKey kind = scanKeyOf(key);
  switch (m_scanInput.key(kind, key.text(), m_running)) {
    case ScanStep::Pass:
      return false;
    case ScanStep::Type:
      // The field has the focus already and takes the character itself; inserting it here as well
      // would double it.
      if (receiver == m_serial) {
        return false;
      }
      // A click elsewhere took the focus: the scan goes on in the field.
      if (m_serial->isEnabled()) {
        m_serial->setFocus();
        m_serial->insert(key.text());
      }
      // With the field disabled, as without a plan, the character is dropped.
      return true;
    case ScanStep::Take:
      takeScan();
      return true;
    case ScanStep::WrongEnd:
      // With text in the field, the wrong end key refuses the scan and empties the field, so that
      // the next one does not join it. On an empty field there is nothing to refuse, and takeScan
      // below gives its usual hint.
      if (const QString typed = m_serial->text(); !typed.trimmed().isEmpty()) {
        m_serial->clear();
        refuseScan(
            tr("Scan %1 refused: it ended with %2, and this station takes %3 (Scanner menu).")
                .arg(typed, scanKeyName(kind), scanTerminatorName(m_scanInput.terminator())));
        return true;
      }
      takeScan();
      return true;
    case ScanStep::RefusalBegins:
      refuseScan(tr("Scan refused: %1 is under test. Scan again when its verdict shows.")
                     .arg(m_lastSerial));
      return true;
    case ScanStep::RefusalEnds:
      // Only the hint is changed: refuseScan sounded its beep when the refusal began, and one scan
      // is to sound once.
      showScanHint(tr("Scan %1 refused whole: it began while %2 was under test. Scan it again.")
                       .arg(m_scanInput.refused(), m_lastSerial),
                   true);
      return true;
    // The remaining keys of a refused scan, and those to be dropped, are used up without a word.
    case ScanStep::Refused:
    case ScanStep::Drop:
      break;
  }
  return true;
}

void StationWindow::takeScan() {
  const QString typed = m_serial->text();
  // Taken or refused, a scan never stays there for the next one to join.
  m_serial->clear();
  if (typed.trimmed().isEmpty()) {
    showScanHint(tr("Nothing scanned: scan the unit's serial number."), false);
    return;
  }
  // m_lastSerial came out of checkSerial too, so like is compared with like. A scan that is no
  // serial gives none, which equals nothing, and goes on to startRun, where the reason is shown.
  if (m_plan && !m_lastSerial.isEmpty() &&
      checkSerial(typed, m_plan->plan.serialPattern).serial == m_lastSerial) {
    refuseScan(tr("%1 was just tested: a scan does not test it again, Retest (Alt+R) does.")
                   .arg(m_lastSerial));
    return;
  }
  startRun(typed);
}

void StationWindow::chooseTerminator(ScanTerminator terminator) {
  m_scanInput.setTerminator(terminator);
  // Set before remember, which starts from m_remembered and writes the terminator found there.
  m_remembered.terminator = terminator;
  remember();
  showStatus(tr("Scans end with %1.").arg(scanTerminatorName(terminator)));
}

void StationWindow::showScanHint(const QString& text, bool refusal) {
  m_scanHint->setText(text);
  m_scanHint->setStyleSheet(refusal ? kErrorStyle : QString());
}

void StationWindow::refuseScan(const QString& text) {
  QApplication::beep();
  showScanHint(text, true);
}

std::optional<QString> askOperator(QWidget* parent, const QString& remembered,
                                   const std::vector<Badge>& badges, ScanTerminator terminator) {
  const QString question = badges.empty()
                               ? QObject::tr("Operator (as it is to appear on the records):")
                               : QObject::tr("Operator: scan your badge, or type your name:");
  QInputDialog dialog(parent);
  dialog.setWindowTitle(QObject::tr("DULO-517 Station"));
  dialog.setLabelText(question);
  dialog.setTextValue(remembered);
  // Declared after the dialog and so destroyed before it, which keeps its pointer valid.
  TabAccepts tabAccepts(&dialog);
  // Enter accepts the dialog by itself, so the filter is needed for Tab alone.
  if (terminator == ScanTerminator::Tab) {
    dialog.findChild<QLineEdit*>()->installEventFilter(&tabAccepts);
  }
  for (;;) {
    // Only Cancel ends the program: Enter on an empty field asks again.
    if (dialog.exec() != QDialog::Accepted) {
      return std::nullopt;
    }
    // The name returned is signIn's, not the typed text: a badge's code has been turned into its
    // name.
    const SignIn answer = signIn(dialog.textValue(), badges);
    if (answer.problem.isEmpty()) {
      return answer.name;
    }
    dialog.setLabelText(answer.problem + QLatin1Char('\n') + question);
    // The next scan starts afresh rather than join what was refused.
    dialog.setTextValue(badges.empty() ? dialog.textValue().trimmed() : QString());
  }
}

std::optional<QString> askWorkOrder(QWidget* parent, const QString& current) {
  const QString question = QObject::tr("Work order or lot, kept with each run (empty for none):");
  QString label = question;
  QString workOrder = current;
  for (;;) {
    bool ok = false;
    workOrder = QInputDialog::getText(parent, QObject::tr("DULO-517 Station"), label,
                                      QLineEdit::Normal, workOrder, &ok)
                    .trimmed();
    // None stands for Cancel and leaves the work order alone, whereas an empty text is an answer
    // that clears it.
    if (!ok) {
      return std::nullopt;
    }
    const QString problem = nameProblem(QObject::tr("The work order"), workOrder, kLongestName);
    // An empty text is let through even though nameProblem finds fault with a blank name, because
    // here it means that there is no work order.
    if (problem.isEmpty() || workOrder.isEmpty()) {
      return workOrder;
    }
    // The refused text stays in workOrder and is offered again, so that it can be corrected rather
    // than typed anew.
    label = problem + QLatin1Char('\n') + question;
  }
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The production test at the line: the plan locked, the serial field always
// ready for the scanner, the steps filling in live, a large verdict that
// stays until the next scan, the failing rows plain to see, a retest, the
// certificate, and the day's tally. Keyboard alone will do. The run and
// every store read happen on threads of their own; the window only shows.
#pragma once

#include <QMainWindow>
#include <atomic>
#include <memory>
#include <optional>

#include "DatabaseAddress.h"
#include "DayTally.h"
#include "PlanFile.h"
#include "ScanInput.h"
#include "Spool.h"
#include "StationRun.h"
#include "StationSetup.h"
#include "VerdictSound.h"
#include "WorkThread.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QTableWidget;
class QTimer;
class QAction;
class QKeyEvent;

class StationWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Reads the remembered settings and the plan; the operator is asked by
  // the entry, before, when neither the command line nor memory gives one.
  explicit StationWindow(const StationSetup& setup, QWidget* parent = nullptr);
  ~StationWindow() override;

  // A run in hand, or its record still on its way to the store.
  bool running() const { return m_running || m_unsaved > 0; }

 signals:
  void runFinished();
  // After each read of the tally, which first uploads any spooled runs.
  void tallyShown();

 protected:
  // During a run the window stays until the run has ended as ABORTED.
  void closeEvent(QCloseEvent* event) override;
  // Every key meant for the serial field, wherever the focus is, goes
  // through the scan reader (ScanInput.h).
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildWidgets();
  void buildMenus();
  void openPlan(const QString& path);
  QString planFolder() const;
  void choosePlan();
  void changeDatabase();
  void changeOperator();
  void changeWorkOrder();
  void showHeader();
  void startRun(const QString& typed);
  void checkAttempts(const RunOrder& order);
  void attemptsChecked(int check, const std::optional<QString>& refusal, const QString& why,
                       bool fromStore);
  void runAttempts(const RunOrder& order, const std::optional<QString>& refusal,
                   const QString& why);
  void notRun(const QString& serial, const QString& why);
  void beginRun(const RunOrder& order);
  void stopRun();
  void retest();
  void saveCertificate();
  void showStep(const TestRecord& record, int stepIndex);
  void showProgress(int taken, int planned);
  void showRunEnd(const TestRecord& record);
  void scrollToFirstFailure(const TestRecord& record);
  QString failureText(const TestRecord& record) const;
  void fitFonts();
  void toggleFullScreen();
  void showStored(const RunDone& done);
  void connectStore();
  void showStoreState(const QString& problem, bool unreachable);
  void showVerdict(const QString& words, const QString& detail, const QString& style);
  void fillPlanRows();
  void readTally();
  void showTally(const DayTally& tally, bool approved, const QString& error);
  void showSpool(const SyncResult& sync);
  void setIdle(bool idle);
  void remember();
  void showStatus(const QString& text);
  bool readScanKey(QWidget* receiver, const QKeyEvent& key);
  void takeScan();
  void chooseTerminator(ScanTerminator terminator);
  // Under the serial field, a refusal in amber; refuseScan rings the bell.
  void showScanHint(const QString& text, bool refusal);
  void refuseScan(const QString& text);

  StationSetup m_setup;
  StationSettings m_remembered;
  std::optional<DatabaseAddress> m_database;
  QString m_databaseError;
  std::optional<PlanFile> m_plan;
  std::optional<bool> m_planApproved;
  // Kept with each run's record; empty: none.
  QString m_workOrder;
  // From the site's settings, for the uncertainties of every run.
  double m_referenceAccuracyPpm = 0;
  // Read at start: the menu items the site locks stay disabled.
  SiteLocks m_locks;
  std::unique_ptr<VerdictSounds> m_sounds;
  QString m_lastSerial;
  QString m_lastRunId;
  bool m_running = false;
  // The run that waits for its serial's failed runs to be counted (the
  // plan's max_attempts), and which count answers it.
  std::optional<RunOrder> m_checkedOrder;
  int m_attemptsCheck = 0;
  // A count has not come back in time, and none since.
  bool m_storeSilent = false;
  static constexpr int kAttemptsWaitMs = 1000;
  // Runs ended whose record the store thread has not kept or spooled yet.
  int m_unsaved = 0;
  // Why the store cannot be used, other than a server away; empty when it
  // can, or is not known yet.
  QString m_storeProblem;
  bool m_closeWhenDone = false;
  std::atomic<bool> m_stop{false};
  // Set as the window goes: the store thread's calls stop waiting.
  std::atomic<bool> m_closing{false};
  ScanInput m_scanInput;

  QLabel* m_planLabel = nullptr;
  QLabel* m_benchLabel = nullptr;
  // Above the serial field while the plan is not approved.
  QLabel* m_engineering = nullptr;
  QLabel* m_serialLabel = nullptr;
  QLineEdit* m_serial = nullptr;
  QLabel* m_scanHint = nullptr;
  QLabel* m_verdict = nullptr;
  QLabel* m_verdictDetail = nullptr;
  QTableWidget* m_measurements = nullptr;
  QProgressBar* m_progress = nullptr;
  QPushButton* m_stopButton = nullptr;
  QPushButton* m_retestButton = nullptr;
  QPushButton* m_certificateButton = nullptr;
  QLabel* m_tally = nullptr;
  QLabel* m_lastUnits = nullptr;
  // In the status line while runs wait in the spool.
  QLabel* m_spool = nullptr;
  QTimer* m_spoolRetry = nullptr;
  // Reads the tally again as a shift or the day begins.
  QTimer* m_tallyTurn = nullptr;
  QShortcut* m_escape = nullptr;
  QAction* m_openPlanAction = nullptr;
  QAction* m_databaseAction = nullptr;
  QAction* m_operatorAction = nullptr;
  QAction* m_workOrderAction = nullptr;
  QAction* m_certificateAction = nullptr;
  QAction* m_fullScreenAction = nullptr;

  // Made, used and destroyed on the store thread alone.
  std::unique_ptr<StationStore> m_store;
  // Declared last: destroyed first, each waiting for its job in hand, while
  // everything a job's answer touches is still there.
  std::unique_ptr<WorkThread> m_storeThread;
  std::unique_ptr<WorkThread> m_runThread;
};

// The window's first size on a screen with that room: a share of a large
// screen, the preferred size where it fits, never more than there is.
QSize firstWindowSize(const QSize& available);

// Asks who tests, offering the remembered name, and again, saying why, until
// the answer signs someone in (OperatorSignIn.h), an empty answer included;
// none only when the operator cancels. The scanner's terminator ends the
// answer as Enter does.
std::optional<QString> askOperator(QWidget* parent, const QString& remembered,
                                   const std::vector<Badge>& badges, ScanTerminator terminator);

// Asks for the work order the next runs are tested under, offering the
// current one, and again, saying why, until the answer is a name (NameText.h)
// or empty for none; none only when the lead cancels.
std::optional<QString> askWorkOrder(QWidget* parent, const QString& current);

// The tester window on the recording driver: its status bar.
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <memory>

#include "RecordingDriver.h"
#include "Unit1.h"

namespace {

// Shows the tester window on the recording driver and checks the text and place of its status bar.
// The test sets the driver's status before start() builds the form; init() and cleanup() remove
// the settings file beside the test program, so that no test begins with settings another left.
QString settingsPath() { return QCoreApplication::applicationDirPath() + "/dulo517.ini"; }

}  // namespace

class BenchWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form;

  void start() {
    form = std::make_unique<TForm1>();
    form->show();
    // Stopped so that no timeout comes between a test's steps.
    form->findChild<QTimer*>("Timer1")->stop();
  }

  QLabel* portStatus() { return form->statusBar()->findChild<QLabel*>("Label18"); }

 private slots:
  void init() {
    recording::reset();
    QFile::remove(settingsPath());
  }

  void cleanup() {
    if (form) {
      form->close();
      form.reset();
    }
    // Removed after the form is gone, to catch a file written as it closes.
    QFile::remove(settingsPath());
  }

  void statusBarShowsTheDriversWordBelowTheWholeClientArea() {
    recording::setStatus("parport1 at 0x278 \u00b5");
    start();

    QCOMPARE(portStatus()->text(), QString::fromUtf8("parport1 at 0x278 \u00b5"));
    QWidget* clientArea = form->findChild<QWidget*>("ClientArea");
    QCOMPARE(clientArea->size(), QSize(455, 245));
    // The three heights add up, so the status bar takes nothing from the client area's 245.
    QCOMPARE(form->height(), form->menuBar()->height() + 245 + form->statusBar()->height());
    QCOMPARE(form->statusBar()->objectName(), QString("StatusBar1"));

    // Hovering a menu entry shows its status tip, and leaving it an empty
    // one: the port's status comes back.
    QStatusTipEvent tip(QString{});
    QCoreApplication::sendEvent(form.get(), &tip);
    QVERIFY(portStatus()->isVisible());
    QCOMPARE(portStatus()->text(), QString::fromUtf8("parport1 at 0x278 \u00b5"));
  }
};

QTEST_MAIN(BenchWindowTest)
#include "BenchWindowTest.moc"

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The tester window on the recording driver: its status bar, and closing it
// when the settings file cannot be written.
#include <sys/resource.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include "CommandLine.h"
#include "RecordingDriver.h"
#include "Unit1.h"
#include "WindowTestSupport.h"

namespace {

// No file can grow past one byte, as on a full disk: the settings file cannot
// be written anywhere, by root either.
class NothingCanBeWritten {
 public:
  NothingCanBeWritten() {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_saved);
    const rlimit limit{1, m_saved.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~NothingCanBeWritten() { setrlimit(RLIMIT_FSIZE, &m_saved); }

 private:
  rlimit m_saved{};
};

// What the error box showed, and how it was answered.
struct ErrorBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// Closes the window; the error box that comes up is read and answered.
ErrorBox closeAnswering(QWidget& window, const std::function<void(QMessageBox&)>& answer) {
  ErrorBox seen;
  // Owned here, so that it cannot fire after this returns.
  QTimer reader;
  reader.setSingleShot(true);
  QObject::connect(&reader, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      return;
    }
    seen = {box->windowTitle(), box->text(), box->icon(), {}};
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons << button->text();
    }
    answer(*box);
  });
  reader.start(0);
  window.close();
  return seen;
}

}  // namespace

class BenchWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form;

  void start() {
    form = std::make_unique<TForm1>();
    form->show();
    stopTick(*form);
  }

  QLabel* portStatus() { return form->statusBar()->findChild<QLabel*>("Label18"); }

  template <typename T>
  T* control(const char* name) {
    return ::control<T>(*form, name);
  }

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
    QFile::remove(settingsPath());
  }

  void unwritableSettingsOfferToCloseWithoutSaving() {
    const QByteArray stored = "; kept\n[Setup]\nAddress=16\nDAC data=1000\n";
    writeSettingsFile(stored);
    start();
    control<QLineEdit>("Edit1")->setText("32");
    NothingCanBeWritten full;
    recording::reset();

    const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // The reason, as the system words it: the file would pass the size limit.
    const QString text = "Unable to write to " + QFileInfo(settingsPath()).absoluteFilePath() +
                         ". " + QString::fromLocal8Bit(std::strerror(EFBIG)) + ".";
    // OK, Enter and Esc each keep the window and the driver open; every
    // close tries the file again.
    const std::function<void(QMessageBox&)> keepOpen[] = {
        [](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); },
        [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); },
        [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); },
    };
    for (const auto& answer : keepOpen) {
      const ErrorBox box = closeAnswering(*form, answer);
      QCOMPARE(box.title, title);
      QCOMPARE(box.text, text);
      QCOMPARE(box.icon, QMessageBox::Critical);
      QCOMPARE(box.buttons.size(), 2);
      QVERIFY(box.buttons.contains("OK") || box.buttons.contains("&OK"));
      QVERIFY(box.buttons.contains("Close without saving"));
      QVERIFY(form->isVisible());
      QVERIFY(recording::operations().empty());
    }

    const ErrorBox last = closeAnswering(*form, [](QMessageBox& box) {
      box.findChild<QPushButton*>("CloseWithoutSaving")->click();
    });

    QCOMPARE(last.text, text);
    QVERIFY(!form->isVisible());
    QCOMPARE(recording::operations(),
             recording::Operations({recording::closeCall(), recording::closeCall()}));
    QCOMPARE(settingsFile(), stored);
  }

  void statusBarShowsTheDriversWordBelowTheWholeClientArea() {
    recording::setStatus("parport1 at 0x278 \u00b5");
    start();

    QCOMPARE(portStatus()->text(), QString::fromUtf8("parport1 at 0x278 \u00b5"));
    QWidget* clientArea = form->findChild<QWidget*>("ClientArea");
    QCOMPARE(clientArea->size(), QSize(455, 245));
    QCOMPARE(form->height(), form->menuBar()->height() + 245 + form->statusBar()->height());
    QCOMPARE(form->statusBar()->objectName(), QString("StatusBar1"));

    // Hovering a menu entry shows its status tip, and leaving it an empty
    // one: the port's status comes back.
    QStatusTipEvent tip(QString{});
    QCoreApplication::sendEvent(form.get(), &tip);
    QVERIFY(portStatus()->isVisible());
    QCOMPARE(portStatus()->text(), QString::fromUtf8("parport1 at 0x278 \u00b5"));
  }

  // Help > About: the version and licence as --version gives them, and the
  // port in use, with no bus traffic.
  void aboutShowsTheVersionAndThePortInUse() {
    recording::setStatus("parport1 at 0x278");
    start();
    recording::reset();
    QString shown;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        box->close();
      }
    });
    control<QAction>("About1")->trigger();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QVERIFY2(shown.startsWith(versionText(program) + "\n"), qPrintable(shown));
    QVERIFY2(shown.endsWith("Port: parport1 at 0x278"), qPrintable(shown));
    QVERIFY(recording::operations().empty());
  }

  // A driver's explanation says what is wrong, then what to do: the line
  // keeps the first and the rest is a click away. Neither is markup.
  void longPortLineKeepsItsDetailsOneClickAway() {
    const QString whole =
        "no usable parallel port found <b>now</b>; enable the parallel port in the firmware "
        "setup and load the parport_pc and ppdev kernel modules";
    recording::setStatus(whole.toStdString());
    start();

    QCOMPARE(portStatus()->text(), QString("no usable parallel port found <b>now</b>"));
    QCOMPARE(portStatus()->textFormat(), Qt::PlainText);
    QCOMPARE(portStatus()->toolTip(), whole);
    auto* details = form->findChild<QToolButton*>("StatusDetails");
    QVERIFY(details->isVisible());
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        format = box->textFormat();
        box->close();
      }
    });
    details->click();
    QCOMPARE(shown, whole);
    QCOMPARE(format, Qt::PlainText);
  }
};

QTEST_MAIN(BenchWindowTest)
#include "BenchWindowTest.moc"

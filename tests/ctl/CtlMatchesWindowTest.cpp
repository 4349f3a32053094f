// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// dulo517ctl's commands against the window's own actions on the recording
// driver: for each action, the same reads answered the same way must give
// the same port operations, cycle for cycle.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>

#include "CtlCommands.h"
#include "RecordingDriver.h"
#include "Unit1.h"
#include "WindowTestSupport.h"

namespace {

constexpr uint8_t kBase = 240;

// A counter set-up's read, the tick's control byte, the gate's two reads,
// two polls before the gate closes, then 500 and 10 counts.
const std::deque<uint8_t> kMeasurementReads = {0xFF, 41, 0, 0, 41, 41, 40, 0x0B, 0xFE, 0xF5, 0xFF};

std::deque<uint8_t> searchReads() {
  std::deque<uint8_t> answers(255, 0xFF);
  answers[16] = 42;
  answers[kBase] = 40;
  return answers;
}

}  // namespace

class CtlMatchesWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form;
  StopFlags stop;

  template <typename T>
  T* control(const char* name) {
    return ::control<T>(*form, name);
  }

  // The operations each side makes for the same answers.
  void compare(const std::deque<uint8_t>& reads, const std::function<void()>& windowAction,
               const std::function<void(Dulo517Module&)>& command) {
    recording::reset();
    recording::scriptReads(reads);
    windowAction();
    // A copy: the record is reset for the command.
    const recording::Operations window(recording::operations().begin(),
                                       recording::operations().end());

    recording::reset();
    recording::scriptReads(reads);
    Dulo517Module module(kBase, steadyMilliseconds, sleepingPacing(), &stop.now);
    command(module);
    QVERIFY(!window.empty());
    QCOMPARE(lines(recording::operations()), lines(window));
  }

  static void closeMessageBoxSoon() {
    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->close();
      }
    });
  }

 private slots:
  void init() {
    QFile::remove(settingsPath());
    form = std::make_unique<TForm1>();
    stopTick(*form);
  }

  void cleanup() {
    form->close();
    form.reset();
    QFile::remove(settingsPath());
  }

  void statusReadsAsATickDoes() {
    compare(
        {41}, [&] { form->Timer1Timer(); }, [](Dulo517Module& module) { runStatus(module); });
  }

  void modeWritesAsTheBoxDoes() {
    compare(
        {}, [&] { control<QCheckBox>("CheckBox3")->setChecked(true); },
        [](Dulo517Module& module) { runMode(module, 0x04); });
  }

  void dacWritesAsTheFieldDoes() {
    compare(
        {}, [&] { control<QLineEdit>("Edit2")->setText("1000"); },
        [](Dulo517Module& module) { runDac(module, 1000); });
  }

  void resetWritesAsResetAtRestDoes() {
    compare(
        {}, [&] { form->Button1Click(); }, [](Dulo517Module& module) { runReset(module); });
  }

  void findSearchesAsTheMenuDoes() {
    compare(
        searchReads(),
        [&] {
          closeMessageBoxSoon();
          form->Findaddress1Click();
        },
        [](Dulo517Module&) { runFind(); });
  }

  // Stop/Start checked, then one tick; the command's sleeping waits make
  // the same cycles as the window's busy ones.
  void measureDoesWhatStartAndATickDo() {
    QTemporaryFile log;
    QVERIFY(log.open());
    OutputStream output;
    QVERIFY(output.open(log.fileName()));
    MeasureRequest request;
    request.count = 1;
    compare(
        kMeasurementReads,
        [&] {
          control<QCheckBox>("CheckBox5")->setChecked(true);
          form->Timer1Timer();
        },
        [&](Dulo517Module& module) { runMeasure(module, request, output, stop); });
  }
};

QTEST_MAIN(CtlMatchesWindowTest)
#include "CtlMatchesWindowTest.moc"

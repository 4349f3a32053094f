// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The tester window on the recording driver: every case compares the whole
// sequence of port operations the window makes.
#include <sys/file.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <deque>
#include <functional>
#include <memory>

#include "BusCycles.h"
#include "CloseOnSignals.h"
#include "RecordingDriver.h"
#include "TesterFont.h"
#include "Unit1.h"
#include "WindowTestSupport.h"

using QMapIntInt = QMap<int, int>;

namespace {

// The fields that show measured values, in the order valueTexts() returns them: control byte,
// module status, reference count, converter count, frequency, period. Tests compare against lists
// in this same order, so a change here shifts their expected values.
const char* const kValueLabels[] = {"Label4", "Label7", "Label9", "Label10", "Label12", "Label17"};

// Writes 7 <- 0x74, 5 <- 0xFF 0xFF, 7 <- 0xB4, 6 <- 0x32 0x00, 7 <- 0x34,
// 4 <- 0xFF 0xFF, then reads offset 1.
BusCycles& counterSetUp(BusCycles& cycles, uint8_t base) {
  // The cast brings the sum back to eight bits, so an offset past 255 starts again from 0: base
  // 255 with offset 2 gives 1. The steps are appended to the caller's object and the same object
  // is returned, so a test can put earlier cycles in front, as the address search does with its
  // 255 reads. The final 0xFF is what a read gives when the test scripted no answer.
  const auto at = [base](int offset) { return static_cast<uint8_t>(base + offset); };
  return cycles.write(at(7), 0x74)
      .write(at(5), 0xFF)
      .write(at(5), 0xFF)
      .write(at(7), 0xB4)
      .write(at(6), 0x32)
      .write(at(6), 0x00)
      .write(at(7), 0x34)
      .write(at(4), 0xFF)
      .write(at(4), 0xFF)
      .read(at(1), 0xFF);
}

}  // namespace

// A macro, not a function, because QCOMPARE returns from the function it stands in and reports
// that line: a mismatch has to end the test itself. Both sides are compared as complete lists, so
// an extra, missing or reordered operation fails just as a wrong value does.
#define COMPARE_OPERATIONS(expected) \
  QCOMPARE(lines(recording::operations()), lines((expected).operations()))

// Fixture and cases in one object. A typical case creates the window with start(), empties the
// recording with recording::reset(), scripts the bytes the next reads return, acts on a control or
// calls Timer1Timer(), and compares the recorded operations with a BusCycles list. The reset has
// to come after start(), since creating the window already writes to the bus.
class WindowTest : public QObject {
  Q_OBJECT

 private:
  // Each reading moves the window's clock on by 55 ms: the gate's wait ends
  // at the first look, and a gate that never closes is given up at the 19th
  // poll, 1045 ms in.
  int64_t now = 0;
  // The lambda holds a pointer to this fixture, so the window using it must go first. Members are
  // destroyed in reverse order and form is declared last, which ensures that. The count runs on
  // from one test to the next and is not set back, so expectations may rest on differences between
  // readings, not on absolute times.
  MillisecondClock clock = [this] { return now += 55; };
  std::unique_ptr<TForm1> form;

  // Looks a child up in the current window, so form must be set before this or the helpers built
  // on it are called.
  template <typename T>
  T* control(const char* name) {
    // The leading :: is needed: inside the class the plain name would find this member template
    // and not the free function.
    return ::control<T>(*form, name);
  }
  QString text(const char* label) { return control<QLabel>(label)->text(); }
  QString statusLine() { return text("Label18"); }
  QStringList valueTexts() {
    QStringList texts;
    for (const char* label : kValueLabels) {
      texts << text(label);
    }
    return texts;
  }

  // Runs the action and answers the message box it opens; gives the box's
  // title, icon, buttons and text.
  QStringList answerMessageBox(const std::function<void()>& action) {
    // Four entries when a box was answered: 0 title, 1 icon number, 2 button flags, 3 text. The
    // list stays empty when no modal message box was up.
    QStringList seen;
    // Queued before the action runs, because a modal box holds the action up in its own event
    // loop. The zero timer fires inside that loop, reads the box and accepts it, and so lets the
    // action return.
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen << box->windowTitle() << QString::number(box->icon())
             << QString::number(box->standardButtons()) << box->text();
        box->accept();
      }
    });
    action();
    return seen;
  }

  // Creates the window on the stepped clock and halts its timer, so that bus traffic comes from
  // what the test does and not from real time passing. Tests then call Timer1Timer() for one tick
  // at a chosen moment. Settings are applied during creation, so a test writes its settings file
  // before calling this.
  void start() {
    form = std::make_unique<TForm1>(nullptr, clock);
    form->show();
    stopTick(*form);
  }

  // Typing into a field, as the operator does: every keystroke is a change.
  void retype(const char* field, const QString& text) {
    QLineEdit* edit = control<QLineEdit>(field);
    // Clearing the field is itself a change and can cause a write, in the DAC field for instance.
    // The recording is emptied after the deletion and before the keys, so what remains belongs to
    // the typed characters. With an empty text the field is just left clear.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    recording::reset();
    QTest::keyClicks(edit, text);
  }

 private slots:
  // Some tests put a file at the settings path and others a folder. The first call removes the
  // one, the second the other, and the call that does not apply simply fails. This must be done
  // before a window is created, because start-up reads that path.
  void init() {
    recording::reset();
    QFile::remove(settingsPath());
    QDir().rmdir(settingsPath());
  }

  void cleanup() {
    // A test that failed half-way may leave a settings file the close would
    // stop at, with a box no one answers.
    QFile::remove(settingsPath());
    QDir().rmdir(settingsPath());
    // Closing writes the settings file again, which is why the path is cleared once more
    // afterwards; otherwise the next test would start from this one's values. The pointer is null
    // when a test ended before it created a window.
    if (form) {
      form->close();
      form.reset();
    }
    QFile::remove(settingsPath());
  }

  void layoutMatchesTheBenchTesterWindow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    // Positions are relative to the parent named in the row, not to the window. A null caption
    // becomes an empty string and switches the caption check off, as for panels, edit fields and
    // the labels that show values.
    QTest::addColumn<QString>("caption");
    // Labels and check boxes keep their left and top; their size follows
    // their caption, so only their position is fixed here.
    const struct {
      const char* name;
      const char* parent;
      QRect geometry;
      const char* caption;
    } rows[] = {
        {"Panel1", "ClientArea", {231, 8, 217, 89}, nullptr},
        {"Label2", "Panel1", {8, 13, 41, 13}, "Address:"},
        {"Edit1", "Panel1", {55, 10, 57, 21}, nullptr},
        {"Label3", "Panel1", {8, 50, 95, 13}, "Control byte (40-43):"},
        {"Label4", "Panel1", {109, 50, 32, 13}, nullptr},
        {"Label6", "Panel1", {8, 69, 69, 13}, "Module status:"},
        {"Label7", "Panel1", {83, 69, 32, 13}, nullptr},
        {"Panel2", "ClientArea", {8, 8, 217, 135}, nullptr},
        {"Label8", "Panel2", {8, 8, 69, 13}, "Working mode"},
        {"CheckBox1", "Panel2", {8, 32, 121, 17}, "D0: WE-RE: off/on"},
        {"CheckBox2", "Panel2", {8, 57, 169, 17}, "D1: AE: off/on (2/3 electrodes)"},
        {"CheckBox3", "Panel2", {8, 80, 97, 17}, "D2: 4.7M/1M"},
        {"CheckBox4", "Panel2", {8, 104, 97, 17}, "D3: 100 nF"},
        {"Panel3", "ClientArea", {231, 103, 217, 134}, nullptr},
        {"Label5", "Panel3", {8, 8, 116, 13}, "Read reference counter:"},
        {"Label9", "Panel3", {130, 8, 32, 13}, nullptr},
        {"Label1", "Panel3", {8, 27, 116, 13}, "Read converter counter:"},
        {"Label10", "Panel3", {130, 27, 38, 13}, nullptr},
        {"Label11", "Panel3", {8, 46, 81, 13}, "Frequency [kHz]:"},
        {"Label12", "Panel3", {130, 46, 38, 13}, nullptr},
        {"Label16", "Panel3", {8, 65, 58, 13}, "Period: [ms]:"},
        {"Label17", "Panel3", {130, 65, 38, 13}, nullptr},
        {"CheckBox5", "Panel3", {8, 104, 81, 17}, "Stop/Start"},
        {"Panel4", "ClientArea", {8, 149, 217, 88}, nullptr},
        {"Label13", "Panel4", {7, 10, 70, 13}, "DAC converter"},
        {"Edit2", "Panel4", {99, 8, 62, 21}, nullptr},
        {"Label14", "Panel4", {8, 40, 73, 13}, "Output voltage:"},
        {"Label15", "Panel4", {99, 40, 38, 13}, nullptr},
        {"Button1", "ClientArea", {369, 203, 65, 25}, "Reset"},
    };
    for (const auto& row : rows) {
      QTest::newRow(row.name) << row.name << row.parent << row.geometry
                              << (row.caption ? QString(row.caption) : QString());
    }
  }

  // What is checked depends on the kind of widget: labels by position and enough width, check
  // boxes by position, exact height and a minimum width, the rest by position and exact size.
  void layoutMatchesTheBenchTesterWindow() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    start();
    QWidget* widget = control<QWidget>(name.toLatin1().constData());
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->pos(), geometry.topLeft());
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      // Nothing clipped: the label is as wide as its text needs.
      QVERIFY(label->width() >= label->sizeHint().width());
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      // A check box may be wider than its row says when the font needs it. With a row width of 97
      // and a size hint of 110, the box must be at least 110 wide.
      QVERIFY(box->width() >= std::max(geometry.width(), box->sizeHint().width()));
      QCOMPARE(box->height(), geometry.height());
    } else {
      QCOMPARE(widget->size(), geometry.size());
    }
    if (!caption.isEmpty()) {
      // Read through the property system, since labels, check boxes and buttons each have a text
      // property but no common base class that offers it.
      QCOMPARE(widget->property("text").toString(), caption);
    }
  }

  void noCaptionTouchesTheControlToItsRight_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("neighbour");
    const char* const rows[][2] = {
        {"Label2", "Edit1"},    {"Label3", "Label4"},  {"Label6", "Label7"},
        {"Label5", "Label9"},   {"Label1", "Label10"}, {"Label11", "Label12"},
        {"Label16", "Label17"}, {"Label13", "Edit2"},  {"Label14", "Label15"},
    };
    for (const auto& row : rows) {
      QTest::newRow(row[0]) << row[0] << row[1];
    }
  }

  void noCaptionTouchesTheControlToItsRight() {
    QFETCH(QString, caption);
    QFETCH(QString, neighbour);
    start();
    auto* label = control<QLabel>(caption.toLatin1().constData());
    // Measures the drawn text and not the label's own width, which may include spare room. Both x
    // values can be compared because each pair in the table shares one panel. The strict
    // comparison leaves at least two free pixel columns: with a neighbour at 55 the text may end
    // at 53 at most.
    const int textEnd = label->x() + label->fontMetrics().horizontalAdvance(label->text());
    const int next = control<QWidget>(neighbour.toLatin1().constData())->x();
    QVERIFY2(textEnd < next - 1,
             qPrintable(QString("ends at %1, next at %2").arg(textEnd).arg(next)));
  }

  void windowHasItsCaptionMenuTimerAndTabOrder() {
    start();
    QCOMPARE(form->windowTitle(), QString("Tester DULO-517"));
    QCOMPARE(control<QWidget>("ClientArea")->size(), QSize(455, 245));
    QCOMPARE(form->pos(), QPoint(272, 110));
    // Resizable, and nothing moves when it grows.
    form->resize(600, 400);
    QCOMPARE(form->size(), QSize(600, 400));
    QCOMPARE(control<QWidget>("Button1")->pos(), QPoint(369, 203));
    QCOMPARE(control<QMenuBar>("MainMenu1"), form->menuBar());
    QCOMPARE(control<QMenu>("File1")->title(), QString("&File"));
    QCOMPARE(control<QAction>("Exit1")->text(), QString("&Exit"));
    QCOMPARE(control<QAction>("Exit1")->shortcut(), QKeySequence("Ctrl+Q"));
    QCOMPARE(control<QMenu>("Help1")->title(), QString("&Help"));
    QCOMPARE(control<QAction>("Findaddress1")->text(), QString("&Find address"));
    // Help > About is the one entry the tester adds to its menu.
    QCOMPARE(control<QMenu>("Help1")->actions(),
             QList<QAction*>({control<QAction>("Findaddress1"), control<QAction>("About1")}));
    QCOMPARE(control<QTimer>("Timer1")->interval(), 200);
    QCOMPARE(control<QTimer>("Timer1")->timerType(), Qt::PreciseTimer);
    // One font everywhere, message boxes and menus included.
    for (const char* className : {"QMenu", "QMenuBar", "QMessageBox", "QLabel"}) {
      QCOMPARE(QApplication::font(className), testerFont());
    }

    QStringList order;
    // The focus chain is a ring of the window's widgets, labels and panels included, so those
    // without tab focus are filtered out. The loop tests its condition at the end so that Edit1 is
    // taken as the first entry and stops the walk when it comes round again.
    QWidget* widget = control<QWidget>("Edit1");
    do {
      if (widget->focusPolicy() & Qt::TabFocus) {
        order << widget->objectName();
      }
      widget = widget->nextInFocusChain();
    } while (widget->objectName() != "Edit1");
    const QStringList expected = {"Edit1",     "CheckBox1", "CheckBox2", "CheckBox3",
                                  "CheckBox4", "CheckBox5", "Edit2",     "Button1"};
    // Just the first eight stops are fixed; other focusable widgets may follow them in the chain.
    QCOMPARE(order.mid(0, expected.size()), expected);
  }

  void startUpAppliesTheSettingsThenResets_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shownAddress");
    QTest::addColumn<int>("address");
    // The DAC code the stored settings cause to be written before the reset, or -1 when they cause
    // no write. A missing entry counts as 2048, as in the rows without a DAC line.
    QTest::addColumn<int>("storedDac");
    QTest::newRow("no settings file") << QByteArray() << "240" << 240 << 2048;
    // The address keeps its low eight bits: 300 - 256 = 44, and the field shows the wrapped
    // number, not the stored text.
    QTest::newRow("stored 300 wraps to 44")
        << QByteArray("[Setup]\nAddress=300\nDAC data=1000\n") << "44" << 44 << 1000;
    QTest::newRow("stored abc leaves 0")
        << QByteArray("[Setup]\nAddress=abc\n") << "0" << 0 << 2048;
    // With base 255 the mode register at offset 2 lands on address 1. The row also covers a
    // lower-case section name, blanks around key and value, CRLF line ends and $FFF as hexadecimal
    // for 4095.
    QTest::newRow("stored 255: offsets wrap past 255")
        << QByteArray("[setup]\r\n address = 255 \r\nDAC DATA=$FFF\r\n") << "255" << 255 << 4095;
    QTest::newRow("stored creation text is no change")
        << QByteArray("[Setup]\nAddress=Edit1\nDAC data=Edit2\n") << "0" << 0 << -1;
  }

  void startUpAppliesTheSettingsThenResets() {
    QFETCH(QByteArray, file);
    QFETCH(QString, shownAddress);
    QFETCH(int, address);
    QFETCH(int, storedDac);
    if (!file.isEmpty()) {
      writeSettingsFile(file);
    }
    start();

    const auto base = static_cast<uint8_t>(address);
    BusCycles expected;
    // First the write caused by putting the stored value into the field. For a stored 1000 the
    // complete order is DAC 1000, mode 0, DAC 2048 because the field changes, DAC 2048 from the
    // reset itself, then the driver's open.
    if (storedDac >= 0) {
      expected.dac(base, storedDac);
    }
    // Reset: working mode 0, then the DAC at 2048, written even when the
    // field already shows 2048.
    expected.write(static_cast<uint8_t>(base + 2), 0);
    // Setting the field to 2048 causes a write just when its text changes. After a stored 2048 it
    // does not, and one DAC write remains.
    if (storedDac != 2048) {
      expected.dac(base, 2048);
    }
    expected.dac(base, 2048).open();
    COMPARE_OPERATIONS(expected);

    QCOMPARE(control<QLineEdit>("Edit1")->text(), shownAddress);
    QCOMPARE(control<QLineEdit>("Edit2")->text(), QString("2048"));
    QCOMPARE(text("Label15"), QString("0 mV"));
    for (const char* label : kValueLabels) {
      QVERIFY2(text(label).isEmpty(), label);
    }

    // The first tick reads the control byte at the address in use.
    recording::reset();
    recording::scriptReads({41});
    form->Timer1Timer();
    COMPARE_OPERATIONS(BusCycles().read(base, 41));
    QCOMPARE(text("Label4"), QString("41"));
  }

  void tickRunsFromCreationAndReadsOnlyTheControlByte() {
    // Created without the stepped clock and without start(), so the window's real timer is left
    // running. The window is not shown, which makes the tick depend on creation alone.
    form = std::make_unique<TForm1>();
    QTimer* timer = control<QTimer>("Timer1");
    QVERIFY(timer->isActive());
    recording::reset();
    // Twenty answers are ample: at 200 ms a tick, the two seconds allowed below hold about ten.
    // The expected list is built from the number of ticks seen, so a slow machine that gets more
    // than one still passes.
    recording::scriptReads(std::deque<uint8_t>(20, 41));
    QSignalSpy ticks(timer, &QTimer::timeout);
    QVERIFY(ticks.wait(2000));
    BusCycles expected;
    for (int tick = 0; tick < ticks.count(); ++tick) {
      expected.read(240, 41);
    }
    COMPARE_OPERATIONS(expected);
    QCOMPARE(text("Label4"), QString("41"));
    for (const char* label : {"Label7", "Label9", "Label10", "Label12", "Label17"}) {
      QVERIFY2(text(label).isEmpty(), label);
    }
  }

  void typingAnAddressMovesTheModuleWithoutBusTraffic() {
    start();
    const struct {
      const char* keys;
      // Typed one after another into the same field, which then reads 2, 24, 240 and 240x. The
      // last is not a number, so the address in use stays 240.
      uint8_t address;
    } steps[] = {{"2", 2}, {"4", 24}, {"0", 240}, {"x", 240}};
    retype("Edit1", "");
    for (const auto& step : steps) {
      recording::reset();
      QTest::keyClicks(control<QLineEdit>("Edit1"), step.keys);
      QVERIFY(recording::operations().empty());
      form->Timer1Timer();
      // The tick's read reveals the address in use, since typing alone leaves no operation to
      // compare. Nothing is scripted, hence 0xFF.
      COMPARE_OPERATIONS(BusCycles().read(step.address, 0xFF));
    }
    QCOMPARE(control<QLineEdit>("Edit1")->text(), QString("240x"));
    form->close();
    // The file receives the field's text as typed, 240x, and not the address 240 the window is
    // working with.
    QCOMPARE(settingsFile(), QByteArray("[Setup]\nAddress=240x\nDAC data=2048\n"));
  }

  void addressFieldTakesEveryFormOfNumber_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("address");
    // Each row is typed key by key, so the intermediate texts are applied as well: 256 passes
    // through 2 and 25 before it wraps to 0. In the last row 17 is taken first and the blank after
    // it makes the text invalid, so 17 stays.
    QTest::newRow("256 wraps to 0") << "256" << 0;
    QTest::newRow("-1 is 255") << "-1" << 255;
    QTest::newRow("hexadecimal") << "$F0" << 240;
    QTest::newRow("0x form") << "0x10" << 16;
    QTest::newRow("trailing blank keeps the last good one") << "17 " << 17;
  }

  void addressFieldTakesEveryFormOfNumber() {
    QFETCH(QString, typed);
    QFETCH(int, address);
    start();
    retype("Edit1", typed);
    form->Timer1Timer();
    // The recording was emptied before the first key, so a single read here also shows that the
    // typing caused no bus traffic.
    COMPARE_OPERATIONS(BusCycles().read(static_cast<uint8_t>(address), 0xFF));
  }

  void workingModeBoxesWriteTheWholeModeByte() {
    start();
    recording::reset();
    QTest::mouseClick(control<QCheckBox>("CheckBox3"), Qt::LeftButton);
    QTest::mouseClick(control<QCheckBox>("CheckBox1"), Qt::LeftButton);
    QTest::mouseClick(control<QCheckBox>("CheckBox4"), Qt::LeftButton);
    QTest::mouseClick(control<QCheckBox>("CheckBox2"), Qt::LeftButton);
    QTest::mouseClick(control<QCheckBox>("CheckBox3"), Qt::LeftButton);
    control<QCheckBox>("CheckBox2")->setChecked(false);
    control<QCheckBox>("CheckBox2")->setChecked(false);
    // The boxes carry bits 0x01, 0x02, 0x04 and 0x08 in the order of their names, and each change
    // writes the complete byte to offset 2: 0x04, then 0x04 + 0x01 = 0x05, then 0x0D, 0x0F, and
    // 0x0B once CheckBox3 is cleared. The second setChecked(false) changes nothing and so adds no
    // write.
    COMPARE_OPERATIONS(BusCycles()
                           .write(242, 0x04)
                           .write(242, 0x05)
                           .write(242, 0x0D)
                           .write(242, 0x0F)
                           .write(242, 0x0B)
                           .write(242, 0x09));
  }

  void dacFieldClampsAndShowsTheVoltage_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("voltage");
    // The voltage in mV is the clamped code minus 2048: 4095 gives 2047, 12 gives -2036. Numbers
    // are taken as 32-bit signed values before clamping, so $FFFFFFFF is -1 and ends at 0, while
    // 4294967297, which is 2^32 + 1, becomes 1.
    QTest::newRow("4096 clamps to 4095") << "4096" << 4095 << "2047 mV";
    QTest::newRow("-5 clamps to 0") << "-5" << 0 << "-2048 mV";
    QTest::newRow("2048 is 0 mV") << "2048" << 2048 << "0 mV";
    QTest::newRow("$800") << "$800" << 2048 << "0 mV";
    QTest::newRow("0x800") << "0x800" << 2048 << "0 mV";
    QTest::newRow("12a uses 12") << "12a" << 12 << "-2036 mV";
    QTest::newRow("empty is 0") << "" << 0 << "-2048 mV";
    QTest::newRow("trailing blank") << "100 " << 100 << "-1948 mV";
    QTest::newRow("$FFFFFFFF is -1") << "$FFFFFFFF" << 0 << "-2048 mV";
    QTest::newRow("too large wraps") << "4294967297" << 1 << "-2047 mV";
  }

  void dacFieldClampsAndShowsTheVoltage() {
    QFETCH(QString, typed);
    QFETCH(int, code);
    QFETCH(QString, voltage);
    start();
    // The field already shows 2048 after start-up, and setting the same text again is no change.
    // Starting from 1 makes each row a real change, the 2048 row included. setText() changes the
    // text in one step, so exactly one DAC write is expected, unlike typing.
    control<QLineEdit>("Edit2")->setText("1");
    recording::reset();
    control<QLineEdit>("Edit2")->setText(typed);
    COMPARE_OPERATIONS(BusCycles().dac(240, code));
    QCOMPARE(text("Label15"), voltage);
    // Clamping acts on the code sent to the DAC, not on the field: 4096 stays on show although
    // 4095 was written.
    QCOMPARE(control<QLineEdit>("Edit2")->text(), typed);
  }

  void everyKeystrokeInTheDacFieldIsAWrite() {
    start();
    retype("Edit2", "1000");
    COMPARE_OPERATIONS(BusCycles().dac(240, 1).dac(240, 10).dac(240, 100).dac(240, 1000));
    QCOMPARE(text("Label15"), QString("-1048 mV"));
  }

  void resetClearsCheckedBoxesThenWritesModeAndDac() {
    start();
    control<QCheckBox>("CheckBox2")->setChecked(true);
    control<QCheckBox>("CheckBox4")->setChecked(true);
    control<QCheckBox>("CheckBox5")->setChecked(true);
    control<QLineEdit>("Edit2")->setText("1000");
    recording::reset();
    QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
    // Three mode writes: one for each of the two boxes being unchecked and one from the reset
    // itself. The first is already 0 and not 0x08 or 0x02, so the mode byte is cleared before the
    // boxes are. The two DAC writes are the field's change from 1000 to 2048 and the reset's own.
    COMPARE_OPERATIONS(
        BusCycles().write(242, 0).write(242, 0).write(242, 0).dac(240, 2048).dac(240, 2048));
    for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) {
      QVERIFY2(!control<QCheckBox>(box)->isChecked(), box);
    }
    // Reset leaves Stop/Start alone, so a running measurement stays switched on.
    QVERIFY(control<QCheckBox>("CheckBox5")->isChecked());
    QCOMPARE(control<QLineEdit>("Edit2")->text(), QString("2048"));
    QCOMPARE(text("Label15"), QString("0 mV"));

    // A following mode change starts again from a clear byte.
    recording::reset();
    control<QCheckBox>("CheckBox1")->setChecked(true);
    COMPARE_OPERATIONS(BusCycles().write(242, 0x01));
  }

  void resetAtRestWritesModeAndDacOnce() {
    start();
    recording::reset();
    QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
    // No box is checked and the field already shows 2048, so no change signal adds writes and just
    // the reset's own two remain.
    COMPARE_OPERATIONS(BusCycles().write(242, 0).dac(240, 2048));
  }

  void closeWritesTheSettingsAndClosesTheDriverTwice() {
    start();
    retype("Edit2", "0777");
    recording::reset();
    form->close();
    QVERIFY(!form->isVisible());
    QVERIFY(!control<QTimer>("Timer1")->isActive());
    // Both closes are part of the expected sequence, with no other bus traffic between or after
    // them. The leading zero in 0777 shows again that the text, not the number, is stored.
    COMPARE_OPERATIONS(BusCycles().close().close());
    QCOMPARE(settingsFile(), QByteArray("[Setup]\nAddress=240\nDAC data=0777\n"));
  }

  void closeKeepsTheOtherLinesOfTheSettingsFile() {
    writeSettingsFile("; bench 3\r\n[Setup]\r\naddress = 16\r\nextra=1\r\n\r\n[Other]\r\nx=y\r\n");
    start();
    retype("Edit1", "0x10");
    control<QAction>("Exit1")->trigger();
    QVERIFY(!form->isVisible());
    // The address line is replaced where it stands, with the key spelled Address, and the missing
    // DAC entry goes in at the end of its section, before the blank line. The comment, the unknown
    // key, the other section and the CRLF line ends are kept.
    QCOMPARE(settingsFile(), QByteArray("; bench 3\r\n[Setup]\r\nAddress=0x10\r\nextra=1\r\n"
                                        "DAC data=2048\r\n\r\n[Other]\r\nx=y\r\n"));
  }

  void unwritableSettingsKeepTheWindowOpenUntilCloseSucceeds() {
    // A folder where the file should be: not even root can write it.
    QVERIFY(QDir().mkdir(settingsPath()));
    // Not created through start(), because the timer has to keep running for the check that ticks
    // go on behind the box.
    form = std::make_unique<TForm1>();
    form->show();
    recording::reset();

    QString title;
    QString message;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // A folder's name may be anything, markup too.
    Qt::TextFormat format = Qt::AutoText;
    qsizetype operationsWhileShown = 0;
    // The box's details are copied into local variables and compared after close() returns. A
    // failing QCOMPARE inside the lambda would leave just the lambda, and the box would stay open
    // with the test waiting on it.
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        title = box->windowTitle();
        message = box->text();
        icon = box->icon();
        format = box->textFormat();
        // The tick goes on while the box is up.
        QSignalSpy ticks(control<QTimer>("Timer1"), &QTimer::timeout);
        // The body is empty because wait() itself runs the event loop. The loop ends after two
        // ticks, or when two seconds pass without one.
        while (ticks.count() < 2 && ticks.wait(2000)) {
        }
        operationsWhileShown = qsizetype(recording::operations().size());
        box->close();
      }
    });
    form->close();

    QCOMPARE(title, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    QCOMPARE(message, "Unable to write to " + QFileInfo(settingsPath()).absoluteFilePath() +
                          ". It is a folder, not a file.");
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(format, Qt::PlainText);
    // Two ticks at seven port operations each make at least 14.
    QVERIFY(operationsWhileShown >= qsizetype{2} * 7);
    QVERIFY(form->isVisible());
    QVERIFY(control<QTimer>("Timer1")->isActive());
    // A refused close must leave the driver open, as the window goes on using it.
    for (const recording::PortOperation& operation : recording::operations()) {
      QVERIFY(operation.kind != recording::PortOperation::Kind::Close);
    }

    QVERIFY(QDir().rmdir(settingsPath()));
    // The timer is stopped before the recording is emptied, so a late tick cannot put a read in
    // front of the two closes.
    control<QTimer>("Timer1")->stop();
    recording::reset();
    form->close();
    QVERIFY(!form->isVisible());
    COMPARE_OPERATIONS(BusCycles().close().close());
    QCOMPARE(settingsFile(), QByteArray("[Setup]\nAddress=240\nDAC data=2048\n"));
  }

  void settingsFileThatIsRefusedIsNamedInTheStatusLineAndKept_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("closeError");
    const QByteArray stored = "[Setup]\nAddress=16\nDAC data=1000\n";
    const QString path = QFileInfo(settingsPath()).absoluteFilePath();
    const QString notRead = "Settings not read from " + path + ", the defaults are used. ";
    const QString large = "It is larger than 1 MiB, far more than a settings file holds.";
    const QString utf16 = "It is not UTF-8 text (UTF-16, perhaps): save it as UTF-8.";
    const QString loneCr = "Its lines end in a lone CR: save it with LF or CRLF line ends.";
    const QString locked = "Another program holds a lock on it.";
    // The filler alone is 1,048,576 bytes, so together with the stored lines the file is over the
    // limit.
    QTest::newRow("larger than 1 MiB") << stored + "; " + QByteArray(1 << 20, 'x') + "\n"
                                       << false << "240" << notRead + large << large;
    // The length is given because the text contains zero bytes, at which a plain literal would be
    // cut off.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE[\0S\0]\0\n\0", 10) << false << "240"
                            << notRead + utf16 << utf16;
    QTest::newRow("lone CR line ends")
        << QByteArray(stored).replace('\n', '\r') << false << "240" << notRead + loneCr << loneCr;
    // The one row whose address is applied: a lock held elsewhere does not prevent reading, so 16
    // is shown, and just the saving is refused.
    QTest::newRow("locked by another program")
        << stored << true << "16"
        << path + ": Another program holds a lock on it: it was read without waiting for that."
        << locked;
  }

  // No box before the window is up: it opens, with the defaults where the
  // file was refused, and its status line says why. Closing never writes
  // over the file: the error box asks, and OK keeps the window open.
  void settingsFileThatIsRefusedIsNamedInTheStatusLineAndKept() {
    QFETCH(QByteArray, content);
    QFETCH(bool, locked);
    QFETCH(QString, address);
    QFETCH(QString, status);
    QFETCH(QString, closeError);
    writeSettingsFile(content);
    QFile holder(settingsPath());
    QVERIFY(holder.open(QIODevice::ReadOnly));
    if (locked) {
      // flock() locks belong to the open file and not to the process, so this lock conflicts with
      // the window's own opening of the same path even though both are in one program. It lasts
      // until holder is closed.
      QCOMPARE(flock(holder.handle(), LOCK_EX), 0);
    }
    bool boxAtStart = false;
    QTimer::singleShot(0, [&] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        boxAtStart = true;
        box->close();
      }
    });

    start();
    // Lets the zero timer above fire now if no box ran it during start-up. Left pending, it would
    // close the error box that is expected further down.
    QCoreApplication::processEvents();

    QVERIFY(!boxAtStart);
    QCOMPARE(control<QLineEdit>("Edit1")->text(), address);
    // 2048 in each row, the locked one with its stored 1000 too, because the reset at start-up
    // puts the field back.
    QCOMPARE(control<QLineEdit>("Edit2")->text(), QString("2048"));
    QCOMPARE(statusLine(), status);
    const QStringList box = answerMessageBox([&] { form->close(); });
    QCOMPARE(box.value(3), "Unable to write to " + QFileInfo(settingsPath()).absoluteFilePath() +
                               ". " + closeError);
    QVERIFY(form->isVisible());
    QCOMPARE(settingsFile(), content);

    holder.close();
    QVERIFY(QFile::remove(settingsPath()));
  }

  // After a close the user turned down (the settings not written, the box
  // answered OK), the next SIGTERM or SIGHUP, a log-out, tries once more.
  void stopSignalAfterARefusedCloseTriesAgain() {
    QVERIFY(QDir().mkdir(settingsPath()));
    start();
    closeOnStopSignals(*form);
    int boxes = 0;
    QTimer answer;
    // A repeating timer, since each refused close opens a new box and the test needs each one
    // answered and counted. The signals take effect through the event loop, which the QTRY macros
    // keep running while they wait.
    connect(&answer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++boxes;
        box->accept();
      }
    });
    answer.start(10);

    ::raise(SIGTERM);
    QTRY_COMPARE(boxes, 1);
    QVERIFY(form->isVisible());
    ::raise(SIGHUP);
    QTRY_COMPARE(boxes, 2);
    QVERIFY(form->isVisible());

    answer.stop();
    // With the folder gone the settings can be written, so the third signal closes the window for
    // good.
    QVERIFY(QDir().rmdir(settingsPath()));
    ::raise(SIGTERM);
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(settingsFile(), QByteArray("[Setup]\nAddress=240\nDAC data=2048\n"));
  }

  void stopStartSetsTheCountersUpAndUncheckingOnlyClearsTheDisplay() {
    start();
    recording::reset();
    QTest::mouseClick(control<QCheckBox>("CheckBox5"), Qt::LeftButton);
    BusCycles setUp;
    COMPARE_OPERATIONS(counterSetUp(setUp, 240));

    // The answers in reading order: control byte 41, two status bytes, one poll with the gate
    // closed (40), then the two counters, low byte first. The counters run down from 0xFFFF:
    // 0xFFFF - 0xFE0B = 500 and 0xFFFF - 0xFFF5 = 10. At 0.01 ms a count, the period is 500 x 0.01
    // / 10 = 0.5 ms, which is 2 kHz.
    recording::scriptReads({41, 0, 0, 40, 0x0B, 0xFE, 0xF5, 0xFF});
    form->Timer1Timer();
    QCOMPARE(valueTexts(), QStringList({"41", "", "500", "10", "2.00000", "0.50000"}));

    recording::reset();
    QTest::mouseClick(control<QCheckBox>("CheckBox5"), Qt::LeftButton);
    QVERIFY(recording::operations().empty());
    // The control byte is cleared with the others and returns with the next tick.
    QCOMPARE(valueTexts(), QStringList(6, QString()));
    // Stopped: the next tick reads the control byte only.
    recording::scriptReads({41});
    form->Timer1Timer();
    COMPARE_OPERATIONS(BusCycles().read(240, 41));
    QCOMPARE(valueTexts(), QStringList({"41", "", "", "", "", ""}));
  }

  void eachTickMeasuresWhileStopStartIsChecked_data() {
    QTest::addColumn<QByteArray>("polls");
    QTest::addColumn<QByteArray>("counters");
    QTest::addColumn<QStringList>("shown");
    // In these rows a poll of 0x28 ends the wait for the gate, and 0x29 means it is still open.
    const QByteArray closed("\x28");
    QTest::newRow("500 reference counts, 10 converter pulses")
        << closed << QByteArray("\x0B\xFE\xF5\xFF")
        << QStringList{"500", "10", "2.00000", "0.50000"};
    // The longest period that can be shown: a count of 65535 over one pulse is 655.35 ms, or
    // 0.00153 kHz. The explicit length keeps the zero bytes.
    QTest::newRow("65535 and 1") << closed << QByteArray("\x00\x00\xFE\xFF", 4)
                                 << QStringList{"65535", "1", "0.00153", "655.35000"};
    QTest::newRow("no converter pulse keeps frequency and period")
        << closed << QByteArray("\x0B\xFE\xFF\xFF")
        << QStringList{"500", "0", "9.99999", "8.88888"};
    QTest::newRow("no reference count keeps frequency and period")
        << closed << QByteArray("\xFF\xFF\xF5\xFF") << QStringList{"0", "10", "9.99999", "8.88888"};
    QTest::newRow("gate never closes: counters read after the bound")
        << QByteArray(19, '\x29') << QByteArray("\x0B\xFE\xF5\xFF")
        << QStringList{"500", "10", "2.00000", "0.50000"};
  }

  void eachTickMeasuresWhileStopStartIsChecked() {
    QFETCH(QByteArray, polls);
    QFETCH(QByteArray, counters);
    QFETCH(QStringList, shown);
    start();
    control<QCheckBox>("CheckBox5")->setChecked(true);
    // What an earlier measurement left on show.
    control<QLabel>("Label12")->setText("9.99999");
    control<QLabel>("Label17")->setText("8.88888");

    std::deque<uint8_t> answers = {41, 0, 0};
    answers.insert(answers.end(), polls.begin(), polls.end());
    answers.insert(answers.end(), counters.begin(), counters.end());
    recording::reset();
    recording::scriptReads(answers);
    form->Timer1Timer();

    BusCycles expected;
    expected.read(240, 41).read(241, 0).read(242, 0);
    for (char poll : polls) {
      // The cast matters where char is signed: a byte above 0x7F would otherwise be a negative
      // number.
      expected.read(240, static_cast<uint8_t>(poll));
    }
    // Counter 1, then counter 0, each low byte first.
    expected.read(245, counters[0])
        .read(245, counters[1])
        .read(244, counters[2])
        .read(244, counters[3]);
    COMPARE_OPERATIONS(expected);
    QCOMPARE(QStringList({text("Label9"), text("Label10"), text("Label12"), text("Label17")}),
             shown);
    QCOMPARE(text("Label4"), QString("41"));
  }

  // The frequency keeps its last text when a reading gives none; the status
  // line says why, and gives the port's line back with the next good one.
  void statusLineSaysWhyTheFrequencyStopped() {
    recording::setStatus("parport0 at 0x378");
    start();
    control<QCheckBox>("CheckBox5")->setChecked(true);
    const QString portLine = "parport0 at 0x378";
    QCOMPARE(statusLine(), portLine);

    const QByteArray good = "\x0B\xFE\xF5\xFF";
    // 11 polls before the gate closes: 770 ms, time enough for 1164 counts
    // to have been 66700, a 1.5 Hz period.
    const QByteArray wrapped = QByteArray(11, '\x29') + '\x28' + "\x73\xFB\xFE\xFF";
    const struct {
      QByteArray pollsAndCounters;
      QString frequency;
      QString status;
    } ticks[] = {
        {'\x28' + good, "2.00000", portLine},
        {QByteArray(19, '\x29') + "\xFF\xFF\xFF\xFF", "2.00000",
         "No converter signal: the gate did not close within 1 s"},
        {'\x28' + good, "2.00000", portLine},
        {wrapped, "2.00000",
         "Converter below the measurable range: its period is longer than the reference "
         "counter's 655.35 ms (below about 1.53 Hz)"},
    };
    for (const auto& tick : ticks) {
      std::deque<uint8_t> answers = {41, 0, 0};
      answers.insert(answers.end(), tick.pollsAndCounters.begin(), tick.pollsAndCounters.end());
      recording::scriptReads(answers);
      form->Timer1Timer();
      QCOMPARE(text("Label12"), tick.frequency);
      QCOMPARE(statusLine(), tick.status);
    }
    // The raw count is still shown although no frequency is derived from it.
    QCOMPARE(text("Label9"), QString("1164"));
    control<QCheckBox>("CheckBox5")->setChecked(false);
    QCOMPARE(statusLine(), portLine);
  }

  void findAddressReportsWhereAControlByteAnswers_data() {
    QTest::addColumn<QMap<int, int>>("bus");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing on the bus") << QMap<int, int>{} << "DULO-517: module not found";
    QTest::newRow("module at 240")
        << QMap<int, int>{{240, 41}, {241, 0}, {242, 0}, {244, 0x12}} << "DULO-517: address: 240 ";
    // The search accepts 40 to 43. The 39 at address 100 and the 44 at 101 lie just outside and
    // must not be listed.
    QTest::newRow("16 and 240") << QMap<int, int>{{16, 40}, {240, 43}, {100, 39}, {101, 44}}
                                << "DULO-517: address: 16 240 ";
    QTest::newRow("a device at 255 is never probed")
        << QMap<int, int>{{255, 41}} << "DULO-517: module not found";
    QMap<int, int> crowded;
    for (int address = 100; address < 130; ++address) {
      crowded[address] = 42;
    }
    // The opening words take 19 characters and each address four with its blank: 19 + 20 x 4 = 99
    // for 100 to 119, which leaves room for the 1 of 120.
    QTest::newRow("cut at 100 characters")
        << crowded
        << "DULO-517: address: 100 101 102 103 104 105 106 107 108 109 110 111 112 113 114 115 116 "
           "117 118 119 1";
  }

  void findAddressReportsWhereAControlByteAnswers() {
    // The alias is needed because the comma in QMap<int, int> would split the macro's argument in
    // two.
    QFETCH(QMapIntInt, bus);
    QFETCH(QString, message);
    start();
    std::deque<uint8_t> answers;
    // One answer for each address, 255 included, though the expected list stops at 254. A probe of
    // 255 would therefore add a read and fail the comparison.
    for (int address = 0; address < 256; ++address) {
      answers.push_back(static_cast<uint8_t>(bus.value(address, 0xFF)));
    }
    recording::reset();
    recording::scriptReads(answers);
    const QStringList box =
        answerMessageBox([this] { control<QAction>("Findaddress1")->trigger(); });

    QCOMPARE(box, QStringList({"Information", QString::number(QMessageBox::Information),
                               QString::number(QMessageBox::Ok), message}));
    BusCycles expected;
    for (int address = 0; address < 255; ++address) {
      expected.read(static_cast<uint8_t>(address), answers[address]);
    }
    COMPARE_OPERATIONS(expected);

    // The field, the address in use and the settings are as they were.
    QCOMPARE(control<QLineEdit>("Edit1")->text(), QString("240"));
    QVERIFY(!QFile::exists(settingsPath()));
    recording::reset();
    form->Timer1Timer();
    COMPARE_OPERATIONS(BusCycles().read(240, 0xFF));
  }

  void findAddressWhileMeasuringSetsTheCountersUpAgain() {
    start();
    control<QCheckBox>("CheckBox5")->setChecked(true);
    recording::reset();
    answerMessageBox([this] { control<QAction>("Findaddress1")->trigger(); });
    BusCycles expected;
    for (int address = 0; address < 255; ++address) {
      expected.read(static_cast<uint8_t>(address), 0xFF);
    }
    // The complete counter set-up follows the 255 probes, so a measurement that was running when
    // the search began starts afresh.
    COMPARE_OPERATIONS(counterSetUp(expected, 240));
  }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots as
// tests, with init() and cleanup() around each data row.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"

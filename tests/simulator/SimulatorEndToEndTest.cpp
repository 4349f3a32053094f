// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The tester on the simulated driver library, end to end: what the window
// does reaches the simulated module through the real port cycles.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "BenchCycles.h"
#include "BesideTester.h"
#include "SimulatedBench.h"
#include "SimulatorWindow.h"
#include "Unit1.h"
#include "WindowTestSupport.h"

class SimulatorEndToEndTest : public QObject {
  Q_OBJECT

 private:
  static QString text(TForm1& form, const char* label) {
    return form.findChild<QLabel*>(label)->text();
  }
  static void check(TForm1& form, const char* box) {
    stopTick(form);
    QTest::mouseClick(form.findChild<QCheckBox*>(box), Qt::LeftButton);
  }
  static void expectTwoKilohertz(TForm1& form) {
    const int reference = text(form, "Label9").toInt();
    const int converter = text(form, "Label10").toInt();
    QVERIFY2(converter >= 100, qPrintable(text(form, "Label10")));
    QVERIFY2(std::abs(reference - 50 * converter) <= 1,
             qPrintable(QString("%1 counts for %2 pulses").arg(reference).arg(converter)));
    const double kilohertz = text(form, "Label12").toDouble();
    QVERIFY2(std::abs(kilohertz - 2) < 0.0005, qPrintable(text(form, "Label12")));
    QVERIFY2(std::abs(text(form, "Label17").toDouble() - 0.5) < 0.0002,
             qPrintable(text(form, "Label17")));
  }

 private slots:
  void init() {
    QFile::remove(settingsPath());
    simulatedBench().module().setBaseAddress(240);
  }
  void cleanup() { QFile::remove(settingsPath()); }

  void testerDrivesTheSimulatedModule() {
    SimulatedBench& bench = simulatedBench();
    TForm1 form;
    SimulatorWindow simulator(bench, &form);
    form.show();
    simulator.show();

    // Start-up reset the module's outputs.
    QCOMPARE(bench.module().dacCode(), 2048);
    QCOMPARE(bench.module().modeByte(), 0);

    auto* tick = form.findChild<QTimer*>("Timer1");
    QSignalSpy ticks(tick, &QTimer::timeout);
    QVERIFY(ticks.wait(2000));
    QCOMPARE(form.findChild<QLabel*>("Label4")->text(), QString("40"));

    auto* dacField = form.findChild<QLineEdit*>("Edit2");
    dacField->selectAll();
    QTest::keyClicks(dacField, "$FFF");
    QCOMPARE(bench.module().dacCode(), 4095);
    QTest::mouseClick(form.findChild<QWidget*>("CheckBox3"), Qt::LeftButton);
    QCOMPARE(bench.module().modeByte(), 0x04);
    simulator.refresh();
    QCOMPARE(simulator.findChild<QLabel*>("DacVoltage")->text(), QString("2047 mV"));
    QCOMPARE(simulator.findChild<QLabel*>("ModeBit2")->text(), QString("on"));

    // Moving the module away leaves the tester reading an empty bus.
    simulator.findChild<QSpinBox*>("BaseAddress")->setValue(16);
    QVERIFY(ticks.wait(2000));
    QCOMPARE(form.findChild<QLabel*>("Label4")->text(), QString("255"));
    auto* addressField = form.findChild<QLineEdit*>("Edit1");
    addressField->selectAll();
    QTest::keyClicks(addressField, "16");
    QVERIFY(ticks.wait(2000));
    QCOMPARE(form.findChild<QLabel*>("Label4")->text(), QString("40"));

    form.close();
    QCOMPARE(settingsFile(), QByteArray("[Setup]\nAddress=16\nDAC data=$FFF\n"));
  }

  // At 2 kHz one converter period is 50 reference counts: the window shows a
  // whole number of periods and their length to within one count.
  void measuresTheSimulatedConverter() {
    SimulatedBench& bench = simulatedBench();
    bench.module().setConverterHertz(2000);
    TForm1 form;
    form.show();
    check(form, "CheckBox5");
    form.Timer1Timer();
    expectTwoKilohertz(form);
    if (QTest::currentTestFailed()) {
      return;
    }

    // A search reads the counters once each; measuring goes on reading true.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    form.findChild<QAction*>("Findaddress1")->trigger();
    form.Timer1Timer();
    expectTwoKilohertz(form);
    form.close();
  }

  // A stopped converter never closes the gate: the tick gives up at the bound
  // and shows the counts the counters hold.
  void stoppedConverterEndsTheTickAtTheBound() {
    SimulatedBench& bench = simulatedBench();
    bench.module().setConverterHertz(0);
    // A millisecond each time the tester looks: the bound comes at once.
    int64_t now = 0;
    TForm1 form(nullptr, [&now] { return now++; });
    form.show();
    check(form, "CheckBox5");
    const uint64_t cyclesBefore = bench.busCycles();
    form.Timer1Timer();
    // The control byte, offsets 1 and 2, 1000 polls, two reads of each counter.
    QCOMPARE(bench.busCycles() - cyclesBefore, uint64_t{1 + 2 + 1000 + 4});
    QCOMPARE(text(form, "Label4"), QString("41"));
    QCOMPARE(text(form, "Label9"), QString("0"));
    QCOMPARE(text(form, "Label10"), QString("0"));
    QCOMPARE(text(form, "Label12"), QString());
    form.close();
    bench.module().setConverterHertz(2000);
  }

  // On a fixture the window names it, and its converter box shows the
  // frequency the DAC sets instead of taking one.
  void simulatorWindowShowsTheFixtureAndTheFrequencyTheDacSets() {
    SimulatedBench plain;
    const SimulatorWindow off(plain);
    QCOMPARE(off.findChild<QLabel*>("Fixture")->text(), QString("none"));
    QVERIFY(off.findChild<QDoubleSpinBox*>("ConverterHertz")->isEnabled());

    SimulatedBench bench;
    FixtureSetup setup;
    setup.unitSerial = "D517-000001";
    setup.stuckDacBit = 3;
    bench.module().setFixture(setup);
    SimulatorWindow window(bench);
    const QString fixture = window.findChild<QLabel*>("Fixture")->text();
    QVERIFY2(fixture.contains("unit D517-000001") && fixture.contains("DAC bit 3 stuck at 0") &&
                 fixture.contains(" Hz/mV"),
             qPrintable(fixture));
    auto* converter = window.findChild<QDoubleSpinBox*>("ConverterHertz");
    QVERIFY(!converter->isEnabled());
    // Code 2500, +452 mV.
    writeCycle(bench, 240 + 1, 0x09);
    writeCycle(bench, 240, 0xC4);
    window.refresh();
    QVERIFY(bench.module().converterHertz() > 2400);
    QCOMPARE(converter->value(), std::round(bench.module().converterHertz() * 100) / 100);
  }

  // The fixture's faults, and its cell's switches as the mode byte sets
  // them, with the capacitor's settling while it lasts.
  void simulatorWindowShowsTheFixturesCellAndItsSettling() {
    SimulatedBench plain;
    const SimulatorWindow off(plain);
    QCOMPARE(off.findChild<QLabel*>("FixtureCell")->text(), QString("none"));

    std::chrono::nanoseconds now{0};
    SimulatedBench bench([&now] { return now; });
    FixtureSetup setup;
    setup.stuckSwitches[1] = true;
    bench.module().setFixture(setup);
    SimulatorWindow window(bench);
    QVERIFY2(window.findChild<QLabel*>("Fixture")->text().contains("mode switch D1 stuck closed"),
             qPrintable(window.findChild<QLabel*>("Fixture")->text()));
    const auto* cell = window.findChild<QLabel*>("FixtureCell");
    QCOMPARE(cell->text(), QString("3 electrodes"));
    writeCycle(bench, 240 + 2, 0b1000);
    window.refresh();
    QCOMPARE(cell->text(), QString("3 electrodes, 100 nF (settled)"));
    // WE-RE open: from the DAC's -2048 mV, lifted 250 mV, towards 0.
    writeCycle(bench, 240 + 2, 0b1101);
    window.refresh();
    QCOMPARE(cell->text(),
             QString("WE-RE open, 3 electrodes, 1 MOhm, 100 nF (settling, 1798.0 mV to go)"));
    now = std::chrono::seconds(2);
    window.refresh();
    QCOMPARE(cell->text(), QString("WE-RE open, 3 electrodes, 1 MOhm, 100 nF (settled)"));
  }

  // Qt's offscreen screen, 800 pixels wide, holds the two windows not side by
  // side: the simulator's still hides none of the tester's labels, fields and
  // buttons, its read-outs showing a measurement.
  void simulatorWindowHidesNoneOfTheTestersFields() {
    TForm1 form;
    SimulatorWindow simulator(simulatedBench(), &form);
    form.show();
    check(form, "CheckBox5");
    form.Timer1Timer();
    showBesideTester(form, simulator);

    const QRect screen = form.screen()->availableGeometry();
    QVERIFY(screen.contains(form.frameGeometry()));
    QVERIFY(screen.contains(simulator.frameGeometry()));
    const QList<QRect> rooms = fieldRects(form);
    for (const QWidget* field : form.findChildren<QWidget*>()) {
      if (field->window() != &form || !field->isVisible() ||
          (qobject_cast<const QLabel*>(field) == nullptr &&
           qobject_cast<const QLineEdit*>(field) == nullptr &&
           qobject_cast<const QAbstractButton*>(field) == nullptr)) {
        continue;
      }
      const QRect onScreen(field->mapToGlobal(QPoint()), field->size());
      QVERIFY2(!simulator.frameGeometry().intersects(onScreen), qPrintable(field->objectName()));
      QVERIFY2(
          std::any_of(rooms.begin(), rooms.end(),
                      [&](const QRect& room) {
                        return room.translated(form.frameGeometry().topLeft()).contains(onScreen);
                      }),
          qPrintable(field->objectName()));
    }
    form.close();
  }
};

QTEST_MAIN(SimulatorEndToEndTest)
#include "SimulatorEndToEndTest.moc"

// The tester on the simulated driver library, end to end: what the window
// does reaches the simulated module through the real port cycles.
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "SimulatedBench.h"
#include "SimulatorWindow.h"
#include "Unit1.h"

// Drives the form with key presses and mouse clicks, compares what arrives at the simulated
// module, and checks what the form's timer reads back. It is one long test because each step
// starts from the state the last one left: the module's address, the DAC code and, after the form
// closes, the settings file.
class SimulatorEndToEndTest : public QObject {
  Q_OBJECT

 private:
  static QString settingsPath() { return QCoreApplication::applicationDirPath() + "/dulo517.ini"; }

 private slots:
  // What an earlier run left in the file could change the form's start or the exact comparison at
  // the end.
  void init() { QFile::remove(settingsPath()); }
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
    // Typing replaces the selected text. $FFF is hexadecimal for 4095, and 4095 - 2048 gives the
    // 2047 mV expected below.
    QTest::keyClicks(dacField, "$FFF");
    QCOMPARE(bench.module().dacCode(), 4095);
    QTest::mouseClick(form.findChild<QWidget*>("CheckBox3"), Qt::LeftButton);
    QCOMPARE(bench.module().modeByte(), 0x04);
    simulator.refresh();
    QCOMPARE(simulator.findChild<QLabel*>("DacVoltage")->text(), QString("2047 mV"));
    QCOMPARE(simulator.findChild<QLabel*>("ModeBit2")->text(), QString("on"));

    // Moving the module away leaves the tester reading an empty bus.
    simulator.findChild<QSpinBox*>("BaseAddress")->setValue(16);
    // The spy is waited on again because the label changes with a reading, not with the move
    // itself.
    QVERIFY(ticks.wait(2000));
    QCOMPARE(form.findChild<QLabel*>("Label4")->text(), QString("255"));
    auto* addressField = form.findChild<QLineEdit*>("Edit1");
    addressField->selectAll();
    QTest::keyClicks(addressField, "16");
    QVERIFY(ticks.wait(2000));
    QCOMPARE(form.findChild<QLabel*>("Label4")->text(), QString("40"));

    form.close();
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The DAC entry is kept as it was typed, $FFF, not as 4095.
    QCOMPARE(file.readAll(), QByteArray("[Setup]\nAddress=16\nDAC data=$FFF\n"));
  }
};

QTEST_MAIN(SimulatorEndToEndTest)
#include "SimulatorEndToEndTest.moc"

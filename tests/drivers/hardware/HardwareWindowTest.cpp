// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The tester window on the hardware driver, with the libieee1284 stand-in
// below it: what the window writes at start-up reaches the port, and a port
// that cannot be opened is explained once.
#include <unistd.h>

#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ControlLines.h"
#include "FakeIeee1284.h"
#include "OtherProgram.h"
#include "StatusLine.h"
#include "Unit1.h"
#include "WindowTestSupport.h"

namespace {

constexpr unsigned long kLpt1 = 0x378;

// The calls libieee1284 sees for the window's register write cycles: data
// <- address, control <- 0x04, 0x0C, data <- value, control <- 0x08, 0x0C.
class WriteCycles {
 public:
  explicit WriteCycles(unsigned long base) : m_base(base) {}

  WriteCycles& write(uint8_t address, uint8_t value) {
    data(address).control(0x04).control(0x0C);
    return data(value).control(0x08).control(0x0C);
  }

  // The DAC's high byte, then its low byte.
  WriteCycles& dac(uint8_t baseAddress, int code) {
    write(static_cast<uint8_t>(baseAddress + 1), static_cast<uint8_t>(code >> 8));
    return write(baseAddress, static_cast<uint8_t>(code & 0xFF));
  }

  const std::vector<fake::Call>& calls() const { return m_calls; }

 private:
  WriteCycles& data(uint8_t value) {
    m_calls.push_back({"write_data", m_base, value});
    return *this;
  }

  WriteCycles& control(uint8_t value) {
    for (const ControlByte& byte : kControlBytes) {
      if (byte.value == value) {
        m_calls.push_back({"write_control", m_base, byte.levels});
      }
    }
    return *this;
  }

  unsigned long m_base;
  std::vector<fake::Call> m_calls;
};

std::vector<fake::Call> openingCalls(unsigned long base) {
  return {{"find_ports", 0, 0}, {"open", base, 0}, {"claim", base, 0}, {"data_dir", base, 0}};
}

// Collects what is written to stderr while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    QVERIFY(m_file.open());
    std::fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    dup2(m_file.handle(), STDERR_FILENO);
  }
  ~StderrCapture() { restore(); }

  QByteArray text() {
    restore();
    m_file.seek(0);
    return m_file.readAll();
  }

 private:
  void restore() {
    if (m_saved >= 0) {
      std::fflush(stderr);
      dup2(m_saved, STDERR_FILENO);
      ::close(m_saved);
      m_saved = -1;
    }
  }

  QTemporaryFile m_file;
  int m_saved = -1;
};

}  // namespace

class HardwareWindowTest : public QObject {
  Q_OBJECT

 private:
  static QString statusText(const TForm1& form) {
    return form.statusBar()->findChild<StatusLine*>()->message();
  }

 private slots:
  void init() {
    fake::reset({});
    unsetenv("DULO517_PORT");
    QFile::remove(settingsPath());
  }

  void cleanup() {
    unsetenv("DULO517_PORT");
    QFile::remove(settingsPath());
  }

  void startUpWritesReachTheModuleOnAPortClaimedOnce() {
    writeSettingsFile("[Setup]\nAddress=16\nDAC data=1000\n");

    auto form = std::make_unique<TForm1>();
    stopTick(*form);

    // The stored DAC code, then Reset: working mode 0 and the DAC at 2048
    // twice, all before the window opens the driver, which finds it open.
    const WriteCycles startUp =
        WriteCycles(kLpt1).dac(16, 1000).write(18, 0).dac(16, 2048).dac(16, 2048);
    std::vector<fake::Call> expected = openingCalls(kLpt1);
    expected.insert(expected.end(), startUp.calls().begin(), startUp.calls().end());
    QCOMPARE(lines(fake::calls()), lines(expected));
    QCOMPARE(fake::claimedPorts(), 1);
    QCOMPARE(statusText(*form), QString("parport0 at 0x378"));

    fake::clearCalls();
    form->close();
    form.reset();
    QCOMPARE(lines(fake::calls()),
             QStringList({"release(port 0x378, 0x0)", "close(port 0x378, 0x0)",
                          "free_ports(port 0x0, 0x0)"}));
    QCOMPARE(fake::claimedPorts(), 0);
    QCOMPARE(fake::liveLists(), 0);
  }

  void portChosenByName() {
    fake::script().ports = fake::ppdevPorts({0x378, 0x278});
    setenv("DULO517_PORT", "/dev/parport1", 1);

    TForm1 form;
    stopTick(form);

    const std::vector<fake::Call> opening(fake::calls().begin(), fake::calls().begin() + 4);
    QCOMPARE(lines(opening), lines(openingCalls(0x278)));
    QCOMPARE(statusText(form), QString("parport1 at 0x278"));
  }

  // Another program on the same port, reached by address with no device
  // node: the window says so in its status line, and leaves the port alone.
  void portHeldByAnotherProgramIsSaidInTheStatusLine() {
    fake::script().ports = {{"parport0", "/dev/port", kLpt1}};
    const fake::OtherProgram other;
    QVERIFY(other.opened());

    StderrCapture capture;
    auto form = std::make_unique<TForm1>();
    stopTick(*form);

    QVERIFY2(statusText(*form).startsWith("parport0 is in use by another program; "),
             qPrintable(statusText(*form)));
    QCOMPARE(control<QLabel>(*form, "Label18")->text(),
             QString("parport0 is in use by another program"));
    QCOMPARE(fake::openPorts(), 0);
    form->close();
  }

  void portThatCannotBeOpenedIsExplainedOnce_data() {
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("openResult");
    QTest::addColumn<QString>("named");
    QTest::newRow("port unusable") << QString() << int(E1284_NOTAVAIL) << "parport0 at 0x378";
    QTest::newRow("named port missing") << "parport3" << int(E1284_OK) << "parport3";
  }

  void portThatCannotBeOpenedIsExplainedOnce() {
    QFETCH(QString, wanted);
    QFETCH(int, openResult);
    QFETCH(QString, named);
    fake::script().openResult = openResult;
    if (!wanted.isEmpty()) {
      setenv("DULO517_PORT", wanted.toUtf8().constData(), 1);
    }

    StderrCapture capture;
    auto form = std::make_unique<TForm1>();
    stopTick(*form);
    const auto callsAtStart = fake::calls().size();
    for (int tick = 0; tick < 5; ++tick) {
      form->Timer1Timer();
    }
    form->close();
    const QString status = statusText(*form);
    form.reset();
    const QString message = QString::fromUtf8(capture.text());

    QCOMPARE(message.count('\n'), 1);
    const QString prefix = QString::fromLocal8Bit(program_invocation_short_name) + ": ";
    QVERIFY2(message.startsWith(prefix) && message.contains(named), qPrintable(message));
    QCOMPARE(prefix + status + "\n", message);
    // Once at first use and once by the window's own opening; ticks and the
    // close try nothing.
    QCOMPARE(fake::calls().size(), callsAtStart);
    int searches = 0;
    for (const fake::Call& call : fake::calls()) {
      searches += call.function == "find_ports" ? 1 : 0;
    }
    QCOMPARE(searches, 2);
    QCOMPARE(fake::liveLists(), 0);
  }
};

QTEST_MAIN(HardwareWindowTest)
#include "HardwareWindowTest.moc"

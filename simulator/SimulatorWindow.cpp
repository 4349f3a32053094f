#include "SimulatorWindow.h"

#include <QFormLayout>

#include "SimulatedBench.h"

namespace {

// Often enough to follow the tester by eye; each refresh repaints the window.
constexpr int kRefreshMilliseconds = 1000;
const std::array<QString, 4> kModeBitNames = {QStringLiteral("D0: WE-RE"), QStringLiteral("D1: AE"),
                                              QStringLiteral("D2: 4.7M/1M"),
                                              QStringLiteral("D3: 100 nF")};

// Value labels keep one size whatever they show: a label whose size may
// change makes every new value relayout the whole window.
void fixWidthFor(QLabel* label, const QString& widestText) {
  label->setFixedSize(label->fontMetrics().horizontalAdvance(widestText),
                      label->sizeHint().height());
}

void setTextIfChanged(QLabel* label, const QString& text) {
  if (label->text() != text) {
    label->setText(text);
  }
}

}  // namespace

SimulatorWindow::SimulatorWindow(SimulatedBench& bench, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_bench(bench),
      m_baseAddress(new QSpinBox(this)),
      m_dacCode(new QLabel(this)),
      m_dacVoltage(new QLabel(this)),
      m_busCycles(new QLabel(this)) {
  setObjectName(QStringLiteral("SimulatorWindow"));
  setWindowTitle(QStringLiteral("Simulated DULO-517"));
  // A companion of the tester: closing the tester ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);

  m_baseAddress->setObjectName(QStringLiteral("BaseAddress"));
  m_baseAddress->setRange(0, 255);
  m_baseAddress->setValue(m_bench.module().baseAddress());
  connect(m_baseAddress, &QSpinBox::valueChanged, this,
          [this](int address) { m_bench.module().setBaseAddress(static_cast<uint8_t>(address)); });

  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Base address:"), m_baseAddress);
  for (size_t bit = 0; bit < m_modeBits.size(); ++bit) {
    m_modeBits[bit] = new QLabel(this);
    m_modeBits[bit]->setObjectName(QStringLiteral("ModeBit%1").arg(bit));
    fixWidthFor(m_modeBits[bit], QStringLiteral("off"));
    form->addRow(kModeBitNames[bit] + QLatin1Char(':'), m_modeBits[bit]);
  }
  m_dacCode->setObjectName(QStringLiteral("DacCode"));
  m_dacVoltage->setObjectName(QStringLiteral("DacVoltage"));
  m_busCycles->setObjectName(QStringLiteral("BusCycles"));
  fixWidthFor(m_dacCode, QStringLiteral("4095"));
  fixWidthFor(m_dacVoltage, QStringLiteral("-2048 mV"));
  fixWidthFor(m_busCycles, QStringLiteral("99999999999"));
  form->addRow(QStringLiteral("DAC code:"), m_dacCode);
  form->addRow(QStringLiteral("DAC output:"), m_dacVoltage);
  form->addRow(QStringLiteral("Bus cycles seen:"), m_busCycles);

  refresh();
  m_refreshTimer.setInterval(kRefreshMilliseconds);
  connect(&m_refreshTimer, &QTimer::timeout, this, &SimulatorWindow::refresh);
  m_refreshTimer.start();
}

void SimulatorWindow::refresh() {
  const Dulo517Registers& module = m_bench.module();
  for (size_t bit = 0; bit < m_modeBits.size(); ++bit) {
    const bool on = (module.modeByte() >> bit) & 1;
    setTextIfChanged(m_modeBits[bit], on ? QStringLiteral("on") : QStringLiteral("off"));
  }
  setTextIfChanged(m_dacCode, QString::number(module.dacCode()));
  setTextIfChanged(m_dacVoltage, QStringLiteral("%1 mV").arg(module.dacMillivolts()));
  setTextIfChanged(m_busCycles, QString::number(m_bench.busCycles()));
}

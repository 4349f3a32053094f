// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimulatorWindow.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "BenchOptions.h"
#include "SimulatedBench.h"

namespace {

// Often enough to follow the tester by eye; each refresh repaints the window.
constexpr int kRefreshMilliseconds = 1000;
// In the order of the mode byte's bits: refresh shifts the byte by the same index that
// createModuleRows uses for the name. m_modeBits must have no more entries than this.
const std::array<QString, 4> kModeBitNames = {QStringLiteral("D0: WE-RE"), QStringLiteral("D1: AE"),
                                              QStringLiteral("D2: 4.7M/1M"),
                                              QStringLiteral("D3: 100 nF")};

// Value labels keep one size whatever they show: a label whose size may
// change makes every new value relayout the whole window.
QLabel* valueLabel(QWidget* parent, const QString& name, const QString& widestText) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  // The width is that of widestText in the label's font at this moment; a longer text would be cut
  // off. A longer wording in gateText or cellText therefore needs a wider text in the constructor.
  label->setFixedSize(label->fontMetrics().horizontalAdvance(widestText),
                      label->sizeHint().height());
  return label;
}

QSpinBox* byteBox(QWidget* parent, const QString& name, int value) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  // The range goes first: a new QSpinBox ends at 99 and would cut an address of 240 down to that.
  // The limits also let the later casts to uint8_t keep the value whole.
  box->setRange(0, 255);
  box->setValue(value);
  return box;
}

void setTextIfChanged(QLabel* label, const QString& text) {
  if (label->text() != text) {
    label->setText(text);
  }
}

QString gateText(GateState state) {
  // No default, so that a compiler can point out a new state missing here. Closed leaves by break,
  // which gives every path a return.
  switch (state) {
    case GateState::Armed:
      return QStringLiteral("armed");
    case GateState::Open:
      return QStringLiteral("open");
    case GateState::Closing:
      return QStringLiteral("closing");
    case GateState::Closed:
      break;
  }
  return QStringLiteral("closed");
}

// The cell's switches as they are, by what each does, and with the
// capacitor in, how far its input has still to go.
QString cellText(const DummyCell& cell, std::chrono::nanoseconds now) {
  // Entry n says what bit n of switched() brings about, so bits 0 and 3 together read WE-RE open,
  // 100 nF. The constructor sizes m_fixtureCell for all four joined, with a settling note behind
  // them.
  static const std::array<QString, DummyCell::kSwitches> kSwitched = {
      QStringLiteral("WE-RE open"), QStringLiteral("3 electrodes"), QStringLiteral("1 MOhm"),
      QStringLiteral("100 nF")};
  QStringList parts;
  for (size_t n = 0; n < kSwitched.size(); ++n) {
    if (((cell.switched() >> n) & 1) != 0) {
      parts << kSwitched[n];
    }
  }
  QString text = parts.isEmpty() ? QStringLiteral("at rest") : parts.join(QStringLiteral(", "));
  if ((cell.switched() & DummyCell::kCapacitor) != 0) {
    const double left = cell.unsettledMillivolts(now);
    // Below 0.05 mV one decimal would show 0.0, so the cell counts as settled. The sign is turned
    // for display: -12.34 reads 12.3 mV to go.
    text += std::abs(left) < 0.05
                ? QStringLiteral(" (settled)")
                : QStringLiteral(" (settling, %1 mV to go)").arg(-left, 0, 'f', 1);
  }
  return text;
}

QString counterText(std::optional<uint16_t> value) {
  return value ? QString::number(*value) : QStringLiteral("none");
}

}  // namespace

// The rows are built before the first refresh, since createModuleRows makes the mode-bit labels
// that refresh writes to. Qt::Window makes this a window of its own even when it has a parent.
SimulatorWindow::SimulatorWindow(SimulatedBench& bench, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_bench(bench),
      m_baseAddress(byteBox(this, QStringLiteral("BaseAddress"), bench.module().baseAddress())),
      m_converterHertz(new QDoubleSpinBox(this)),
      m_dacCode(valueLabel(this, QStringLiteral("DacCode"), QStringLiteral("4095"))),
      m_dacVoltage(valueLabel(this, QStringLiteral("DacVoltage"), QStringLiteral("-2048 mV"))),
      m_gate(valueLabel(this, QStringLiteral("Gate"), QStringLiteral("closing"))),
      m_referenceCounter(
          valueLabel(this, QStringLiteral("ReferenceCounter"), QStringLiteral("65535"))),
      m_converterCounter(
          valueLabel(this, QStringLiteral("ConverterCounter"), QStringLiteral("65535"))),
      m_busCycles(valueLabel(this, QStringLiteral("BusCycles"), QStringLiteral("99999999999"))),
      m_fixture(new QLabel(this)),
      m_fixtureCell(valueLabel(this, QStringLiteral("FixtureCell"),
                               QStringLiteral("WE-RE open, 3 electrodes, 1 MOhm, 100 nF "
                                              "(settling, -2048.0 mV to go)"))),
      m_devices(new QListWidget(this)),
      m_newDeviceAddress(byteBox(this, QStringLiteral("NewDeviceAddress"), 16)),
      m_newDeviceAnswer(byteBox(this, QStringLiteral("NewDeviceAnswer"), 42)),
      m_scroll(new QScrollArea(this)) {
  setObjectName(QStringLiteral("SimulatorWindow"));
  setWindowTitle(QStringLiteral("Simulated DULO-517"));
  // A companion of the tester: closing the tester ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);

  // On a small screen the window is made shorter than its contents: they scroll.
  auto* contents = new QWidget;
  auto* layout = new QVBoxLayout(contents);
  // The widgets were made as children of this window; putting their layouts into contents makes
  // them children of contents, which is what lets them scroll.
  layout->addLayout(createModuleRows());
  layout->addWidget(createDeviceList());
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  // Comes after contents has its layout, as QScrollArea asks, and hands contents over to the
  // scroll area.
  m_scroll->setWidget(contents);
  auto* window = new QVBoxLayout(this);
  // Without margins or a frame the scroll area fills the window, so sizeHint need only add the
  // scroll bar to the contents.
  window->setContentsMargins(0, 0, 0, 0);
  window->addWidget(m_scroll);

  refresh();
  m_refreshTimer.setInterval(kRefreshMilliseconds);
  connect(&m_refreshTimer, &QTimer::timeout, this, &SimulatorWindow::refresh);
  m_refreshTimer.start();
}

// All of the contents, and room for the scroll bar they get when the window
// is made shorter, so that they never scroll sideways.
QSize SimulatorWindow::sizeHint() const {
  return m_scroll->widget()->sizeHint() +
         QSize(m_scroll->verticalScrollBar()->sizeHint().width(), 0);
}

QLayout* SimulatorWindow::createModuleRows() {
  connect(m_baseAddress, &QSpinBox::valueChanged, this,
          [this](int address) { m_bench.module().setBaseAddress(static_cast<uint8_t>(address)); });

  m_converterHertz->setObjectName(QStringLiteral("ConverterHertz"));
  // Steps of 0.01 Hz: 0 stops the converter, and the slowest it runs at is
  // one step up.
  m_converterHertz->setRange(0, Converter::kHighestHertz);
  m_converterHertz->setDecimals(2);
  m_converterHertz->setSuffix(QStringLiteral(" Hz"));
  // Range and decimals have to be set before the value, which is clamped and rounded to them: with
  // the default top of 99.99 a converter at 2000 Hz would show 99.99. The connection comes later,
  // so that this first value does not restart the converter.
  m_converterHertz->setValue(m_bench.module().converterHertz());
  // Each new frequency restarts the converter: take it once typed, not per key.
  m_converterHertz->setKeyboardTracking(false);
  connect(m_converterHertz, &QDoubleSpinBox::valueChanged, this,
          [this](double hertz) { m_bench.module().setConverterHertz(hertz); });

  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  form->addRow(QStringLiteral("Base address:"), m_baseAddress);
  for (size_t bit = 0; bit < m_modeBits.size(); ++bit) {
    m_modeBits[bit] = valueLabel(this, QStringLiteral("ModeBit%1").arg(bit), QStringLiteral("off"));
    form->addRow(kModeBitNames[bit] + QLatin1Char(':'), m_modeBits[bit]);
  }
  form->addRow(QStringLiteral("DAC code:"), m_dacCode);
  form->addRow(QStringLiteral("DAC output:"), m_dacVoltage);
  form->addRow(QStringLiteral("Converter:"), m_converterHertz);
  form->addRow(QStringLiteral("Measuring gate:"), m_gate);
  form->addRow(QStringLiteral("Reference counter read:"), m_referenceCounter);
  form->addRow(QStringLiteral("Converter counter read:"), m_converterCounter);
  form->addRow(QStringLiteral("Bus cycles seen:"), m_busCycles);
  // Set once: the fixture is the command line's.
  const UnitFixture* fixture = m_bench.module().fixture();
  m_fixture->setObjectName(QStringLiteral("Fixture"));
  m_fixture->setWordWrap(true);
  // The fixture is looked up once, so applyBenchSetup has to run before the window is made: a
  // fixture set later would read none here and leave the frequency box open for input.
  m_fixture->setText(fixture != nullptr ? fixtureDescription(*fixture) : QStringLiteral("none"));
  form->addRow(QStringLiteral("Test fixture:"), m_fixture);
  form->addRow(QStringLiteral("Fixture's cell:"), m_fixtureCell);
  // Stays like this without a fixture, for refresh writes this label only when there is one.
  m_fixtureCell->setText(QStringLiteral("none"));
  // On a fixture the DAC sets the frequency.
  m_converterHertz->setEnabled(fixture == nullptr);
  return form;
}

QWidget* SimulatorWindow::createDeviceList() {
  auto* group = new QGroupBox(QStringLiteral("Other devices on the bus"), this);
  m_devices->setObjectName(QStringLiteral("Devices"));
  auto* add = new QPushButton(QStringLiteral("Add"), group);
  add->setObjectName(QStringLiteral("AddDevice"));
  auto* remove = new QPushButton(QStringLiteral("Remove"), group);
  remove->setObjectName(QStringLiteral("RemoveDevice"));
  connect(add, &QPushButton::clicked, this, &SimulatorWindow::addDevice);
  connect(remove, &QPushButton::clicked, this, &SimulatorWindow::removeDevice);

  auto* newDevice = new QHBoxLayout;
  newDevice->addWidget(new QLabel(QStringLiteral("Address:"), group));
  newDevice->addWidget(m_newDeviceAddress);
  newDevice->addWidget(new QLabel(QStringLiteral("answers:"), group));
  newDevice->addWidget(m_newDeviceAnswer);
  newDevice->addWidget(add);
  newDevice->addWidget(remove);

  auto* layout = new QVBoxLayout(group);
  layout->addWidget(m_devices);
  layout->addLayout(newDevice);
  // Shows the devices the bench has from the start, such as those given with --device.
  listDevices();
  return group;
}

void SimulatorWindow::addDevice() {
  m_bench.addDevice(static_cast<uint8_t>(m_newDeviceAddress->value()),
                    static_cast<uint8_t>(m_newDeviceAnswer->value()));
  // The list is built anew from the bench instead of gaining a row, so it shows what the bench
  // made of an address already in use.
  listDevices();
}

void SimulatorWindow::removeDevice() {
  const QListWidgetItem* item = m_devices->currentItem();
  // Null when no row is current, and the click then does nothing. The address is read before
  // listDevices, whose clear deletes the item.
  if (item != nullptr) {
    m_bench.removeDevice(static_cast<uint8_t>(item->data(Qt::UserRole).toInt()));
    listDevices();
  }
}

void SimulatorWindow::listDevices() {
  m_devices->clear();
  for (const BusDevice& device : m_bench.devices()) {
    // Given the list as parent, the item adds itself and belongs to the list. The address goes
    // along as data, so removeDevice need not read it out of the text.
    auto* item = new QListWidgetItem(
        QStringLiteral("%1 answers %2").arg(device.address).arg(device.answer), m_devices);
    item->setData(Qt::UserRole, device.address);
  }
}

void SimulatorWindow::refresh() {
  Dulo517Registers& module = m_bench.module();
  for (size_t bit = 0; bit < m_modeBits.size(); ++bit) {
    // A mode byte of 5 shows D0 and D2 on, D1 and D3 off.
    const bool on = (module.modeByte() >> bit) & 1;
    setTextIfChanged(m_modeBits[bit], on ? QStringLiteral("on") : QStringLiteral("off"));
  }
  setTextIfChanged(m_dacCode, QString::number(module.dacCode()));
  setTextIfChanged(m_dacVoltage, QStringLiteral("%1 mV").arg(module.dacMillivolts()));
  setTextIfChanged(m_gate, gateText(module.gateState()));
  // Counter 1 is the reference, counter 0 the converter.
  setTextIfChanged(m_referenceCounter, counterText(module.lastCounterValue(1)));
  setTextIfChanged(m_converterCounter, counterText(module.lastCounterValue(0)));
  setTextIfChanged(m_busCycles, QString::number(m_bench.busCycles()));
  // Only on a fixture is the frequency box written here. Without one it is the user's input, and a
  // refresh each second would wipe out what is being typed.
  if (module.fixture() != nullptr) {
    setTextIfChanged(m_fixtureCell, cellText(module.fixture()->cell(), module.now()));
    // Shown, not set: a set frequency would restart the converter.
    const QSignalBlocker blocker(m_converterHertz);
    m_converterHertz->setValue(module.converterHertz());
  }
}

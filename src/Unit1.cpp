// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>

#include "CommandLine.h"
#include "IniFile.h"
#include "NumberText.h"
#include "RegisterCycles.h"
#include "SettingsLocation.h"
#include "StatusLine.h"
#include "TesterFont.h"
#include "TesterSettings.h"
#include "ui_Unit1.h"

namespace {

constexpr int kTickMilliseconds = 200;
constexpr QSize kClientArea(455, 245);
constexpr QPoint kWindowPosition(272, 110);
// What Reset puts into the DAC field: the code of 0 mV.
const QString kRestDacText = QStringLiteral("2048");

const QString kNoSignal = QStringLiteral("No converter signal: the gate did not close within 1 s");
const QString kBelowRange = QStringLiteral(
    "Converter below the measurable range: its period is longer than the reference "
    "counter's 655.35 ms (below about 1.53 Hz)");

// The executable's file name without extension: dulo517 or dulo517-sim.
QString applicationTitle() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

}  // namespace

TForm1::TForm1(QWidget* parent, MillisecondClock clock)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::TForm1>()),
      Timer1(this),
      Clock(std::move(clock)) {
  useTesterFont();
  ui->setupUi(this);
  layOutWindow();
  Timer1.setObjectName(QStringLiteral("Timer1"));
  Timer1.setInterval(kTickMilliseconds);
  // A coarse timer may fire up to 5% early or late; the tick keeps its 200 ms.
  Timer1.setTimerType(Qt::PreciseTimer);
  initActionsConnections();
  Timer1.start();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::initActionsConnections() {
  connect(ui->Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
  connect(ui->Edit2, &QLineEdit::textChanged, this, &TForm1::Edit2Change);
  connect(ui->CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
  connect(ui->CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
  connect(ui->CheckBox3, &QCheckBox::toggled, this, &TForm1::CheckBox3Click);
  connect(ui->CheckBox4, &QCheckBox::toggled, this, &TForm1::CheckBox4Click);
  connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(ui->CheckBox5, &QCheckBox::toggled, this, &TForm1::CheckBox5Click);
  connect(ui->Findaddress1, &QAction::triggered, this, &TForm1::Findaddress1Click);
  connect(ui->Exit1, &QAction::triggered, this, &TForm1::close);
  connect(ui->About1, &QAction::triggered, this, &TForm1::showAbout);
  connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

// Captions keep their left and top and grow to their text, so that no font
// clips them. The window opens with a 455 x 245 client area at its place,
// between the menu and the status bar.
void TForm1::layOutWindow() {
  for (QLabel* label : findChildren<QLabel*>()) {
    label->adjustSize();
  }
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
  }
  // A permanent widget rather than a status message, which the menu's
  // status tips would wipe out.
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));
  Status = new StatusLine(statusBar());
  statusBar()->addWidget(Status, 1);
  // The window stays resizable; nothing moves when it grows.
  ui->ClientArea->setMinimumSize(kClientArea);
  resize(kClientArea.width(),
         menuBar()->sizeHint().height() + kClientArea.height() + statusBar()->sizeHint().height());
  move(kWindowPosition);
}

void TForm1::SetPort(uint8_t address, uint8_t value) { writeRegisterCycle(address, value); }

uint8_t TForm1::ReadPort(uint8_t address) { return readRegisterCycle(address); }

// The window's waits are busy and never stopped: a measurement holds the
// window's thread, as a tick always has.
Dulo517Module TForm1::module() const { return Dulo517Module(ModuleAddress, Clock); }

void TForm1::FormCreate() {
  // Found once: where the file is read is where it is written at close.
  SettingsPath = settingsFilePath();
  const TesterSettingsRead stored = readTesterSettings(SettingsPath);
  ui->Edit1->setText(stored.settings.address);
  ui->Edit2->setText(stored.settings.dac);
  // Show the address in use: 44 after a stored 300, 0 after one that did not parse.
  ui->Edit1->setText(integerText(ModuleAddress));
  Button1Click();
  PortAccess = std::make_unique<TVicPort>();
  PortAccess->OpenDriver();
  // Only opening changes what the driver says about its port.
  PortLine = QString::fromUtf8(TVicPort::StatusText());
  // No box before the window is up: what went wrong with the settings file
  // stands in the status line, until the next message.
  Status->showMessage(stored.message.isEmpty() ? PortLine : stored.message);
  clearValueLabels();
}

void TForm1::FormClose() {
  writeTesterSettings(SettingsPath, {ui->Edit1->text(), ui->Edit2->text()});
  closePort();
}

// The driver closed, then once more as the port access object goes; no tick
// runs after it.
void TForm1::closePort() {
  PortAccess->CloseDriver();
  PortAccess.reset();
  Timer1.stop();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!PortAccess) {
    event->accept();
    return;
  }
  try {
    FormClose();
    event->accept();
  } catch (const IniWriteError& error) {
    // OK (also Enter and Esc) keeps the window open with the driver open, and
    // closing again retries; the user who cannot make the file writable is
    // not kept in the program.
    QMessageBox box(QMessageBox::Critical, applicationTitle(), QString::fromUtf8(error.what()),
                    QMessageBox::Ok, this);
    // The path may hold anything a folder's name can: never rendered as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* closeWithoutSaving =
        box.addButton(QStringLiteral("Close without saving"), QMessageBox::DestructiveRole);
    closeWithoutSaving->setObjectName(QStringLiteral("CloseWithoutSaving"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() != closeWithoutSaving) {
      event->ignore();
      return;
    }
    // The settings file is left as it is.
    closePort();
    event->accept();
  }
}

void TForm1::Edit1Change() {
  if (const std::optional<uint8_t> address = moduleAddressFromText(ui->Edit1->text())) {
    ModuleAddress = *address;
  }
}

void TForm1::Timer1Timer() {
  ScratchText = integerText(module().readControlByte());
  showText(ui->Label4, ScratchText);
  if (ui->CheckBox5->isChecked()) {
    if (const std::optional<Measurement> measurement = module().measure()) {
      showMeasurement(*measurement);
    }
  }
}

void TForm1::applyModeBit(int bit, bool set) {
  const auto mask = static_cast<uint8_t>(1u << bit);
  ModeByte = set ? (ModeByte | mask) : (ModeByte & ~mask);
  module().writeMode(ModeByte);
}

void TForm1::CheckBox1Click() { applyModeBit(0, ui->CheckBox1->isChecked()); }
void TForm1::CheckBox2Click() { applyModeBit(1, ui->CheckBox2->isChecked()); }
void TForm1::CheckBox3Click() { applyModeBit(2, ui->CheckBox3->isChecked()); }
void TForm1::CheckBox4Click() { applyModeBit(3, ui->CheckBox4->isChecked()); }

// Every text produces a code: a partly parsed entry uses the digits before the
// fault, and the field keeps the text as typed.
void TForm1::Edit2Change() {
  const uint16_t code = dacCode(parseFieldNumber(ui->Edit2->text()).value);
  module().writeDac(code);
  ScratchText = integerText(dacMillivolts(code));
  showText(ui->Label15, ScratchText + QStringLiteral(" mV"));
}

void TForm1::Button1Click() {
  ModeByte = 0;
  for (QCheckBox* box : {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4}) {
    box->setChecked(false);
  }
  module().writeMode(ModeByte);
  ui->Edit2->setText(kRestDacText);
  // Written again even when the field already showed 2048.
  Edit2Change();
}

// Checking the box programs the counters; every tick then measures.
// Unchecking only clears the display.
void TForm1::CheckBox5Click() {
  if (ui->CheckBox5->isChecked()) {
    module().setUpCounters();
  } else {
    clearValueLabels();
    Status->showMessage(PortLine);
  }
}

// Counts whenever a measurement ends; period and frequency only when there
// is a timing, otherwise they keep what they showed, and the status line
// says why.
void TForm1::showMeasurement(const Measurement& measurement) {
  ScratchText = integerText(measurement.referenceCount);
  showText(ui->Label9, ScratchText);
  ScratchText = integerText(measurement.converterCount);
  showText(ui->Label10, ScratchText);
  if (measurement.timing) {
    ScratchText = fixedText(measurement.timing->periodMilliseconds);
    showText(ui->Label17, ScratchText);
    ScratchText = fixedText(measurement.timing->frequencyKilohertz());
    showText(ui->Label12, ScratchText);
  }
  Status->showMessage(measurementStatus(measurement));
}

QString TForm1::measurementStatus(const Measurement& measurement) const {
  if (measurement.timedOut) {
    return kNoSignal;
  }
  if (measurement.overRange) {
    return kBelowRange;
  }
  return PortLine;
}

void TForm1::Findaddress1Click() {
  const QString message = addressSearchMessage(module().findAddresses(ui->CheckBox5->isChecked()));
  QMessageBox::information(this, QStringLiteral("Information"), message);
}

// The version and licence as --version gives them, and the port in use.
void TForm1::showAbout() {
  QMessageBox box(QMessageBox::Information, QStringLiteral("About"),
                  versionText(applicationTitle()) + QStringLiteral("\n\nPort: ") + PortLine,
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("AboutBox"));
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TForm1::clearValueLabels() {
  for (QLabel* label :
       {ui->Label4, ui->Label7, ui->Label9, ui->Label10, ui->Label12, ui->Label17}) {
    showText(label, QString());
  }
}

// The tick shows the same byte over and over: leave an unchanged label alone.
void TForm1::showText(QLabel* label, const QString& text) {
  if (label->text() != text) {
    label->setText(text);
    label->adjustSize();
  }
}

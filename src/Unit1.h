// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The tester window: its controls, the state it holds for the whole run, and
// the handlers that move values between the controls and the module.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "Dulo517Module.h"
#include "MillisecondClock.h"
#include "VicPort.h"

namespace Ui {
class TForm1;
}
class QLabel;
class StatusLine;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // The clock times the measurement's waits.
  explicit TForm1(QWidget* parent = nullptr, MillisecondClock clock = steadyMilliseconds);
  ~TForm1() override;

  // One register write cycle on the module bus.
  void SetPort(uint8_t address, uint8_t value);
  // One register read cycle; returns the byte the bus carried.
  uint8_t ReadPort(uint8_t address);

  void FormCreate();
  // Throws IniWriteError when the settings file cannot be written; the port
  // driver then stays open.
  void FormClose();
  void Edit1Change();
  void Timer1Timer();

  void CheckBox1Click();
  void CheckBox2Click();
  void CheckBox3Click();
  void CheckBox4Click();
  void Edit2Change();
  void Button1Click();
  void CheckBox5Click();
  void Findaddress1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void initActionsConnections();
  void showAbout();
  void closePort();
  void layOutWindow();
  Dulo517Module module() const;
  void applyModeBit(int bit, bool set);
  void showMeasurement(const Measurement& measurement);
  QString measurementStatus(const Measurement& measurement) const;
  void clearValueLabels();
  static void showText(QLabel* label, const QString& text);

  std::unique_ptr<Ui::TForm1> ui;
  QTimer Timer1;
  MillisecondClock Clock;
  QString SettingsPath;
  StatusLine* Status = nullptr;
  // What the driver said about its port when it was opened.
  QString PortLine;

  std::unique_ptr<TVicPort> PortAccess;
  uint8_t ModuleAddress = 0;
  QString ScratchText;
  uint8_t ModeByte = 0;
};

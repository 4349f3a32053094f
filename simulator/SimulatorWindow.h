// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A small window beside the tester that shows what the simulated module
// holds, and sets up the bench around it: the module's base address, its
// converter's frequency and the other devices on the bus. A module on a test
// fixture shows the fixture and its faults, the switches of its dummy cell
// and how far the cell's input has still to settle, and its converter
// follows the DAC.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <array>

class QDoubleSpinBox;
class QScrollArea;
class SimulatedBench;

class SimulatorWindow : public QWidget {
  Q_OBJECT

 public:
  explicit SimulatorWindow(SimulatedBench& bench, QWidget* parent = nullptr);

  // Reads the module's state into the labels; runs on a timer of its own.
  void refresh();

  QSize sizeHint() const override;

 private:
  QLayout* createModuleRows();
  QWidget* createDeviceList();
  void addDevice();
  void removeDevice();
  void listDevices();

  SimulatedBench& m_bench;
  QSpinBox* m_baseAddress;
  QDoubleSpinBox* m_converterHertz;
  std::array<QLabel*, 4> m_modeBits;
  QLabel* m_dacCode;
  QLabel* m_dacVoltage;
  QLabel* m_gate;
  QLabel* m_referenceCounter;
  QLabel* m_converterCounter;
  QLabel* m_busCycles;
  QLabel* m_fixture;
  QLabel* m_fixtureCell;
  QListWidget* m_devices;
  QSpinBox* m_newDeviceAddress;
  QSpinBox* m_newDeviceAnswer;
  QScrollArea* m_scroll;
  QTimer m_refreshTimer;
};

// A small window beside the tester that shows what the simulated module holds
// and lets the user move its base address.
#pragma once

#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <array>

class SimulatedBench;

class SimulatorWindow : public QWidget {
  Q_OBJECT

 public:
  explicit SimulatorWindow(SimulatedBench& bench, QWidget* parent = nullptr);

  // Reads the module's state into the labels; runs on a timer of its own.
  void refresh();

 private:
  SimulatedBench& m_bench;
  QSpinBox* m_baseAddress;
  std::array<QLabel*, 4> m_modeBits;
  QLabel* m_dacCode;
  QLabel* m_dacVoltage;
  QLabel* m_busCycles;
  QTimer m_refreshTimer;
};

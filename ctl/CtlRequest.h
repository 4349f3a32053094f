// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the user asked dulo517ctl for, read off its command line: plain data
// that the commands take.
#pragma once

#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

#include "Dulo517Module.h"
#include "Reading.h"
#include "ReadingFormats.h"
#include "StoreRequest.h"

// Store: a command on the results store, which StoreRequest tells apart.
enum class CtlCommand {
  Find,
  Status,
  Mode,
  Dac,
  Reset,
  Measure,
  Plot,
  Stats,
  PlanCheck,
  Test,
  Store
};

struct MeasureRequest {
  // 0: until interrupted.
  int64_t count = 1;
  // Start to start, as the window's tick.
  int64_t intervalMilliseconds = 200;
  ReadingFormat format = ReadingFormat::Text;
  // Empty or "-": standard output.
  QString outputPath;
  Limits limits;
  // How long each reading holds the gate open; with autoGate, the longest
  // the counters allow at the frequency a first 55 ms reading gives.
  int64_t gateMilliseconds = kDefaultGateMilliseconds;
  bool autoGate = false;
  // Readings that may time out before the run fails; without it, none when
  // there are limits, and any number short of all without.
  std::optional<int64_t> maxTimeouts;
  // The module's reference crystal's error in parts per million, positive
  // when it runs fast, as a calibration against a better standard found it:
  // every frequency is corrected by it.
  double referencePpm = 0;
};

struct PlotRequest {
  // "-": standard input.
  QString logPath;
  // "-": standard output.
  QString outputPath;
  QSize size{1000, 600};
  // The distribution of the frequency instead of its trend.
  bool histogram = false;
};

struct StatsRequest {
  // "-": standard input.
  QString logPath;
  // As measure writes them in each format.
  ReadingFormat format = ReadingFormat::Text;
  // The Allan deviation at every tau too.
  bool allanTable = false;
};

struct TestRequest {
  QString planPath;
  // As typed: the plan's pattern and the serial rules are checked once the
  // plan is read.
  QString serial;
  // Empty: the login name, and the host name.
  QString operatorName;
  QString station;
  // --work-order; empty: none.
  QString workOrder;
  // --database; empty: DULO517_DATABASE or the default file.
  QString database;
  // --engineering: an engineering run, whatever the plan's approval.
  bool engineering = false;
};

struct CtlRequest {
  CtlCommand command = CtlCommand::Status;
  // --address; without it, the address the window uses.
  std::optional<uint8_t> address;
  uint8_t modeByte = 0;
  uint16_t dacCode = 0;
  MeasureRequest measure;
  PlotRequest plot;
  StatsRequest stats;
  // plan check's file.
  QString planPath;
  TestRequest test;
  // On the simulated module, with the fixture's options as given.
  bool simulated = false;
  QString simulatedUnit;
  StoreRequest store;
};

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// dulo517-sim's own command-line options, which set the simulated bench up
// the way a script needs it: the module's base address, its converter's
// frequency, other devices on the bus, and a unit on a test fixture.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "SimulatedBench.h"

struct BenchSetup {
  std::optional<uint8_t> baseAddress;
  std::optional<double> converterHertz;
  // --step N,HZ: after N more measurements the converter runs at HZ.
  std::optional<std::pair<uint64_t, double>> step;
  std::vector<BusDevice> devices;
  // Any of --transfer, --unit, --noise-ppm, --fault puts the module on a
  // fixture; without them it behaves as it always has.
  std::optional<FixtureSetup> fixture;
  // The fixture's options as given, for a test record: empty without one.
  QString fixtureText;
};

struct BenchOptions {
  BenchSetup setup;
  // Empty when every value was good; otherwise one line naming the option.
  QString error;
};

// --base N, --converter HZ, --step N,HZ, --device ADDRESS=BYTE (repeatable), and for the
// fixture --transfer HZ0,HZ_PER_MV, --unit SERIAL, --noise-ppm N and --fault
// FAULT (repeatable).
void addBenchOptions(QCommandLineParser& parser);
BenchOptions readBenchOptions(const QCommandLineParser& parser);
void applyBenchSetup(const BenchSetup& setup, SimulatedBench& bench);

// A module under production test sits in a test fixture: without fixture
// options the nominal one, so that a good unit passes a production plan, its
// converter held at --converter's frequency when that is given, as on any
// fixture. --step, which steps the module's own converter, keeps it off one.
// The fixture's text then names it, for the record.
BenchSetup onTestFixture(BenchSetup setup);

// One line for the fixture: its transfer, unit, noise and faults.
QString fixtureDescription(const UnitFixture& fixture);

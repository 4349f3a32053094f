// dulo517-sim's own command-line options, which set the simulated bench up
// the way a script needs it: the module's base address, its converter's
// frequency and other devices on the bus.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "SimulatedBench.h"

struct BenchSetup {
  std::optional<uint8_t> baseAddress;
  std::optional<double> converterHertz;
  std::vector<BusDevice> devices;
};

struct BenchOptions {
  BenchSetup setup;
  // Empty when every value was good; otherwise one line naming the option.
  QString error;
};

// --base N, --converter HZ, --device ADDRESS=BYTE (repeatable).
void addBenchOptions(QCommandLineParser& parser);
BenchOptions readBenchOptions(const QCommandLineParser& parser);
void applyBenchSetup(const BenchSetup& setup, SimulatedBench& bench);

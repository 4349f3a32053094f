// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated driver's cost: port operations and register cycles through
// TVicPort and the driver library against the same accesses made on the
// simulated bench directly, and the tester's own bus work: one tick, one
// measurement without its 55 ms wait, one address search.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchCycles.h"
#include "BenchReport.h"
#include "Dulo517Module.h"
#include "RegisterCycles.h"
#include "SimulatedBench.h"
#include "VicPort.h"

namespace {

constexpr uint16_t kDataRegister = SimulatedBench::kDataRegister;
constexpr uint16_t kControlRegister = SimulatedBench::kControlRegister;
constexpr uint8_t kValue = 0x5A;

CountSnapshot busCycles() { return {{"bus_cycles", simulatedBench().busCycles()}}; }

void noSetup(const benchmark::State&) {}

void registerPortPairs(uint8_t address) {
  SimulatedBench* bench = &simulatedBench();
  registerPair(
      "data write/simulated", noSetup, busCycles,
      [] { TVicPort::WriteByte(kDataRegister, kValue); },
      [bench] { bench->writePort(kDataRegister, kValue); });
  registerPair(
      "control write/simulated", noSetup, busCycles,
      [] { TVicPort::WriteByte(kControlRegister, 0x0C); },
      [bench] { bench->writePort(kControlRegister, 0x0C); });
  registerPair(
      "data read/simulated", noSetup, busCycles,
      [] { benchmark::DoNotOptimize(TVicPort::ReadByte(kDataRegister)); },
      [bench] { benchmark::DoNotOptimize(bench->readPort(kDataRegister)); });
  // DAC low byte: a register the module takes without side effects.
  registerPair(
      "write cycle/simulated", noSetup, busCycles,
      [address] { writeRegisterCycle(address, kValue); },
      [bench, address] { writeCycle(*bench, address, kValue); });
  registerPair(
      "read cycle/simulated", noSetup, busCycles,
      [address] { benchmark::DoNotOptimize(readRegisterCycle(address)); },
      [bench, address] { benchmark::DoNotOptimize(readCycle(*bench, address)); });
}

// Each look at the clock moves it a second on: the gate's wait ends at the
// first look and the poll for its closing at the first poll, so a measurement
// is only its bus work.
int64_t jumpingMilliseconds() {
  static int64_t now = 0;
  return now += 1000;
}

void registerTesterWork(uint8_t address) {
  static const MillisecondClock clock = jumpingMilliseconds;
  static Dulo517Module module(address, clock);
  module.setUpCounters();
  registerCounted("tick/simulated", busCycles,
                  [] { benchmark::DoNotOptimize(module.readControlByte()); });
  registerCounted("measurement without wait/simulated", busCycles,
                  [] { benchmark::DoNotOptimize(module.measure()); });
  registerCounted("address search/simulated", busCycles,
                  [] { benchmark::DoNotOptimize(findModuleAddresses()); });
}

}  // namespace

int main(int argc, char* argv[]) {
  const uint8_t address = simulatedBench().module().baseAddress();
  registerPortPairs(address);
  registerTesterWork(address);
  const Targets targets{{{"write cycle/simulated/full", "bus_cycles", 1},
                         {"read cycle/simulated/full", "bus_cycles", 1},
                         {"measurement without wait/simulated", "bus_cycles", 7},
                         {"address search/simulated", "bus_cycles", 255}},
                        {}};
  return runAndSummarise(argc, argv, targets);
}

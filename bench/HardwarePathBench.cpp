// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The hardware driver's cost per port operation and per register cycle: the
// tester's path (TVicPort, the driver library, libieee1284) against the same
// libieee1284 calls made directly, on the timing stand-in, plain and priced
// with one real system call per port access.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchReport.h"
#include "PortLib.h"
#include "RegisterCycles.h"
#include "TimingIeee1284.h"
#include "VicPort.h"

namespace {

constexpr uint16_t kDataRegister = 0x378;
constexpr uint16_t kControlRegister = 0x37A;
constexpr uint8_t kAddress = 0xF0;
constexpr uint8_t kValue = 0x5A;

// The line levels libieee1284 takes for a control byte, as the driver maps
// them: nStrobe, nAutoFd and nSelectIn are inverted in the PC's register.
constexpr unsigned char levels(uint8_t control) {
  return static_cast<unsigned char>((control & 0x0F) ^ C1284_INVERTED);
}

CountSnapshot ieee1284Counts() {
  const timing::CallCounts counts = timing::callCounts();
  return {{"ieee1284_calls", counts.calls}, {"ioctls", counts.ioctls}};
}

void directAddressPhase(parport* port, uint8_t address) {
  ieee1284_write_data(port, address);
  ieee1284_write_control(port, levels(0x04));
  ieee1284_write_control(port, levels(0x0C));
}

void directWriteCycle(parport* port) {
  directAddressPhase(port, kAddress);
  ieee1284_write_data(port, kValue);
  ieee1284_write_control(port, levels(0x08));
  ieee1284_write_control(port, levels(0x0C));
}

// The data lines turn to inputs before the module is told to drive them, and
// back to outputs after it has stopped.
int directReadCycle(parport* port) {
  directAddressPhase(port, kAddress);
  ieee1284_data_dir(port, 1);
  ieee1284_write_control(port, levels(0x2E));
  ieee1284_write_control(port, levels(0x2A));
  const int value = ieee1284_read_data(port);
  ieee1284_write_control(port, levels(0x0C));
  ieee1284_data_dir(port, 0);
  return value;
}

void registerVariant(const std::string& variant, BenchSetup pricing) {
  parport* port = timing::benchPort();
  registerPair(
      "data write/" + variant, pricing, ieee1284Counts,
      [] { TVicPort::WriteByte(kDataRegister, kValue); },
      [port] { ieee1284_write_data(port, kValue); });
  registerPair(
      "control write/" + variant, pricing, ieee1284Counts,
      [] { TVicPort::WriteByte(kControlRegister, 0x0C); },
      [port] { ieee1284_write_control(port, levels(0x0C)); });
  registerPair(
      "data read/" + variant, pricing, ieee1284Counts,
      [] { benchmark::DoNotOptimize(TVicPort::ReadByte(kDataRegister)); },
      [port] { benchmark::DoNotOptimize(ieee1284_read_data(port)); });
  registerPair(
      "write cycle/" + variant, pricing, ieee1284Counts,
      [] { writeRegisterCycle(kAddress, kValue); }, [port] { directWriteCycle(port); });
  registerPair(
      "read cycle/" + variant, pricing, ieee1284Counts,
      [] { benchmark::DoNotOptimize(readRegisterCycle(kAddress)); },
      [port] { benchmark::DoNotOptimize(directReadCycle(port)); });
}

}  // namespace

int main(int argc, char* argv[]) {
  // Opened once, as the window does, so that no benchmark pays the opening.
  TVicPort port;
  if (!port.OpenDriver()) {
    return 1;
  }
  registerVariant("plain", [](const benchmark::State&) { timing::setPriced(false); });
  registerVariant("priced", [](const benchmark::State&) { timing::setPriced(true); });
  const Targets targets{{{"write cycle/plain/full", "ioctls", 6},
                         {"read cycle/plain/full", "ioctls", 9},
                         {"write cycle/priced/full", "ioctls", 6},
                         {"read cycle/priced/full", "ioctls", 9}},
                        {{"/priced", 1.05}}};
  return runAndSummarise(argc, argv, targets);
}

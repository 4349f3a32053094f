// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated module on a clock of the test's own: the driver library's
// five functions over a bench whose time moves only when the module layer or
// the runner waits. A run that takes a minute on the bench (a dead
// converter's timeouts) takes milliseconds here, and every run is the same.
#pragma once

#include <chrono>

#include "Dulo517Module.h"
#include "SimulatedBench.h"
#include "TestRunner.h"

namespace virtualbench {

// A fresh bench, powered up at the present virtual time.
SimulatedBench& reset();
SimulatedBench& bench();
std::chrono::nanoseconds now();

// The module layer's clock and waits on virtual time: the gate's wait
// moves the clock by what is left of it, each poll by 0.2 ms.
MillisecondClock clock();
MeasurementPacing pacing();
// The runner's: the same clock, a UTC start of its own, sleeps that move
// the clock.
RunnerClock runnerClock();

}  // namespace virtualbench

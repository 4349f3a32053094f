// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The measuring gate's moves: each case is a run of events, 'a' for a read of
// offset 1 (arm), 'c' for a read of offset 2 (ask to close), 'e' for a
// converter edge.
#include <gtest/gtest.h>

#include <string>

#include "MeasuringGate.h"

namespace {

struct GateCase {
  std::string events;
  GateState state;
  bool high;
};

void PrintTo(const GateCase& c, std::ostream* out) { *out << '"' << c.events << '"'; }

class MeasuringGateEvents : public testing::TestWithParam<GateCase> {};

TEST_P(MeasuringGateEvents, EndInTheirState) {
  const GateCase& c = GetParam();
  MeasuringGate gate;
  for (char event : c.events) {
    switch (event) {
      case 'a':
        gate.arm();
        break;
      case 'c':
        gate.requestClose();
        break;
      default:
        gate.converterEdge();
        break;
    }
  }
  EXPECT_EQ(gate.state(), c.state);
  EXPECT_EQ(gate.isHigh(), c.high);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MeasuringGateEvents,
    testing::Values(
        GateCase{"", GateState::Closed, false},
        // A closed gate ignores edges and close requests.
        GateCase{"ece", GateState::Closed, false}, GateCase{"a", GateState::Armed, false},
        GateCase{"ae", GateState::Open, true}, GateCase{"aeee", GateState::Open, true},
        GateCase{"aec", GateState::Closing, true}, GateCase{"aecc", GateState::Closing, true},
        GateCase{"aece", GateState::Closed, false}, GateCase{"aecee", GateState::Closed, false},
        // Asked to close before opening: open for one period.
        GateCase{"ac", GateState::Armed, false}, GateCase{"ace", GateState::Closing, true},
        GateCase{"acee", GateState::Closed, false},
        // Arming again drops an open gate and forgets a close request.
        GateCase{"aea", GateState::Armed, false}, GateCase{"acae", GateState::Open, true},
        GateCase{"aecea", GateState::Armed, false}));

}  // namespace

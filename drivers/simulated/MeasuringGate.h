// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The module's measuring gate, the gate input of counters 0 and 1. It moves
// only on converter edges, so a measurement always spans a whole number of
// converter periods:
//
// - a read of offset 1 arms it (dropping it first if it is open); it opens on
//   the next converter edge;
// - a read of offset 2 asks it to close; it closes on the next converter edge
//   after that. Asked before it has opened, it closes one converter period
//   after opening.
//
// Counters count pulses in (open edge, close edge]: the edge that opens the
// gate is not counted, the one that closes it is.
#pragma once

enum class GateState { Closed, Armed, Open, Closing };

class MeasuringGate {
 public:
  GateState state() const { return m_state; }
  // Open or closing: the counters behind it count.
  bool isHigh() const;
  // Armed or closing: the next converter edge moves it.
  bool awaitsEdge() const;

  void arm();
  void requestClose();
  void converterEdge();

 private:
  GateState m_state = GateState::Closed;
  // Asked to close while still armed.
  bool m_closeRequested = false;
};

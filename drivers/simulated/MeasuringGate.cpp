// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeasuringGate.h"

bool MeasuringGate::isHigh() const {
  return m_state == GateState::Open || m_state == GateState::Closing;
}

bool MeasuringGate::awaitsEdge() const {
  return m_state == GateState::Armed || m_state == GateState::Closing;
}

// Works from any state: arming while Open or Closing drops the gate at once, and clearing the flag
// keeps an earlier close request from cutting the new measurement short.
void MeasuringGate::arm() {
  m_state = GateState::Armed;
  m_closeRequested = false;
}

void MeasuringGate::requestClose() {
  if (m_state == GateState::Armed) {
    m_closeRequested = true;
  } else if (m_state == GateState::Open) {
    m_state = GateState::Closing;
  }
}

void MeasuringGate::converterEdge() {
  if (m_state == GateState::Armed) {
    // Either way the gate goes high on this edge.
    m_state = m_closeRequested ? GateState::Closing : GateState::Open;
  } else if (m_state == GateState::Closing) {
    m_state = GateState::Closed;
  }
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "VicPort.h"

#include "PortLib.h"

TVicPort::~TVicPort() { CloseTVicPort(); }

bool TVicPort::OpenDriver() {
  // A failed open leaves the flag false, so a later call tries the driver again; once it is open,
  // repeated calls return true without reaching the library.
  if (!FDriverOpened) {
    FDriverOpened = OpenTVicPort() != 0;
  }
  return FDriverOpened;
}

void TVicPort::CloseDriver() {
  if (FDriverOpened) {
    CloseTVicPort();
    FDriverOpened = false;
  }
}

uint8_t TVicPort::ReadByte(uint16_t address) { return ReadPort(address); }

void TVicPort::WriteByte(uint16_t address, uint8_t value) { WritePort(address, value); }

const char* TVicPort::StatusText() { return PortLibStatus(); }

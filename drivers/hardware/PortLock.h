// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps two programs off one parallel port: both would drive the module's
// bus, and through ppdev the second claim can wait for ever. An advisory
// lock, taken without waiting, on a file named after the port in a folder
// every user shares (/run/lock/dulo517-parport0.lock) tells them apart,
// whichever way each of them reaches the port: a ppdev device node, raw I/O
// through /dev/port, or none that libieee1284 names.
#pragma once

#include <string>

class PortLock {
 public:
  PortLock() = default;
  ~PortLock() { release(); }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  // False only when another program holds the lock of the port named
  // portName (parport0, or port-0x378 for a port the kernel does not list).
  // Where no lock file can be opened, in any of the folders, there is no
  // lock to take and no conflict.
  // The lock file is in DULO517_LOCK_DIR when it is set, else in the first
  // of /run/lock, /var/lock and /tmp where it can be opened.
  bool take(const std::string& portName);
  void release();

 private:
  int m_descriptor = -1;
};

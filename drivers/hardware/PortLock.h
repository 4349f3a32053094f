// Keeps two programs off one parallel port: both would drive the module's
// bus, and through ppdev the second claim can wait for ever. An advisory
// lock on the port's device node, taken without waiting, tells them apart.
#pragma once

#include <string>

class PortLock {
 public:
  PortLock() = default;
  ~PortLock() { release(); }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  // False only when another program holds the lock. A node that cannot be
  // opened is no conflict: opening the port itself says what is wrong.
  bool take(const std::string& deviceNode);
  void release();

 private:
  int m_descriptor = -1;
};

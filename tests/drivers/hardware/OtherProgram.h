// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Another program with the port open the same way as this one: a child
// process that opens it through the driver, as the stand-in's script says,
// and holds it while the object lives.
#pragma once

#include <sys/types.h>

namespace fake {

class OtherProgram {
 public:
  OtherProgram();
  ~OtherProgram();
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  bool opened() const { return m_opened; }

 private:
  pid_t m_pid = -1;
  int m_done[2] = {-1, -1};
  bool m_opened = false;
};

}  // namespace fake

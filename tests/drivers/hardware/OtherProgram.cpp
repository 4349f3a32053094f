// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "OtherProgram.h"

#include <sys/wait.h>
#include <unistd.h>

#include "PortLib.h"

namespace fake {

// Forks a child that opens the port and reports the result through one pipe, then blocks on the
// other until the destructor closes the parent's end and waits for the child to finish.
OtherProgram::OtherProgram() {
  int ready[2];
  if (pipe(ready) != 0 || pipe(m_done) != 0) {
    return;
  }
  m_pid = fork();
  if (m_pid == 0) {
    close(ready[0]);
    close(m_done[1]);
    const char opened = OpenTVicPort() == 1 ? 1 : 0;
    char ignored = 0;
    // End of file makes read return 0, which still leads to CloseTVicPort.
    if (write(ready[1], &opened, 1) == 1 && read(m_done[0], &ignored, 1) >= 0) {
      CloseTVicPort();
    }
    _exit(0);
  }
  close(ready[1]);
  close(m_done[0]);
  char opened = 0;
  m_opened = m_pid > 0 && read(ready[0], &opened, 1) == 1 && opened == 1;
  close(ready[0]);
}

OtherProgram::~OtherProgram() {
  close(m_done[1]);
  if (m_pid > 0) {
    waitpid(m_pid, nullptr, 0);
  }
}

}  // namespace fake

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeIeee1284.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <ios>
#include <string>

#include "PpdevAccess.h"

namespace fake {
namespace {

// Defines the libieee1284 functions and the ppdev check over one shared State. The library
// functions record the call before they look at the script, so refused calls are recorded too. The
// counters rise on success alone and fall without a check, so one close too many shows as -1. The
// listed parport structs point into listedPorts and the caller's list into portList, so both stay
// valid until the next successful search or a reset.
struct State {
  Script script;
  // Names and device nodes the listed ports point into.
  std::vector<Port> listedPorts;
  std::vector<parport> ports;
  std::vector<parport*> portList;
  std::vector<Call> calls;
  int openPorts = 0;
  int claimedPorts = 0;
  int liveLists = 0;
};

// Built on first use, so it is ready even for a call made while other statics are being
// initialised.
State& state() {
  static State instance;
  return instance;
}

// The port locks of this test process, in a folder of its own unless one is
// chosen already: test cases run side by side, each with its "parport0".
class LockFolder {
 public:
  LockFolder() {
    const char* chosen = std::getenv("DULO517_LOCK_DIR");
    if (chosen != nullptr && *chosen != '\0') {
      return;
    }
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/dulo517-test-locks-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      m_path = folder;
      // The 1 overwrites a variable that is set but empty, a case the check above lets through.
      setenv("DULO517_LOCK_DIR", folder, 1);
    }
  }
  ~LockFolder() {
    // Children that held a port leave with the parent's folder.
    if (!m_path.empty() && getpid() == m_owner) {
      // The overload with an error code reports failure without throwing, which a destructor must
      // not do.
      std::error_code ignored;
      std::filesystem::remove_all(m_path, ignored);
    }
  }
  LockFolder(const LockFolder&) = delete;
  LockFolder& operator=(const LockFolder&) = delete;

 private:
  std::string m_path;
  // Taken at construction: a forked child inherits the parent's number here while its own getpid()
  // differs.
  pid_t m_owner = getpid();
};

// A null port stands for a call on the port list and is recorded with base 0.
void record(const char* function, const parport* port, int argument = 0) {
  state().calls.push_back({function, port == nullptr ? 0 : port->base_addr, argument});
}

// Fails the way libieee1284 does: an error code, and errno for system errors.
int fail(int result, int systemError) {
  if (systemError != 0) {
    errno = systemError;
  }
  return result;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << call.function << "(port 0x" << std::hex << call.port << ", 0x" << call.argument
             << std::dec << ")";
}

// The number in the name is the position in the list, whatever the address: {0x278, 0x378} gives
// parport0 at 0x278 and parport1 at 0x378.
std::vector<Port> ppdevPorts(const std::vector<unsigned long>& bases) {
  std::vector<Port> ports;
  for (unsigned long base : bases) {
    const std::string name = "parport" + std::to_string(ports.size());
    ports.push_back({name, "/dev/" + name, base});
  }
  return ports;
}

// The lock folder is made at the first reset and lasts until the process exits. The counters
// return to zero, so a port still open must be closed before this call, or its later close is
// counted against the new state.
void reset(const Script& script) {
  static const LockFolder locks;
  state() = State{};
  state().script = script;
}

// Gives the live script, so a test can change the answers while the driver has the port open.
Script& script() { return state().script; }

const std::vector<Call>& calls() { return state().calls; }

void clearCalls() { state().calls.clear(); }

int openPorts() { return state().openPorts; }

int claimedPorts() { return state().claimedPorts; }

int liveLists() { return state().liveLists; }

}  // namespace fake

using fake::fail;
using fake::record;
using fake::state;

int ieee1284_find_ports(parport_list* list, int flags) {
  record("find_ports", nullptr, flags);
  // The search probes device nodes and leaves errno behind, found or not.
  errno = state().script.findErrno;
  if (state().script.findResult != E1284_OK) {
    return state().script.findResult;
  }
  // Copied, so that a test may change the script's ports without moving the names the driver's
  // list points to.
  state().listedPorts = state().script.ports;
  state().ports.clear();
  for (const fake::Port& port : state().listedPorts) {
    state().ports.push_back({port.name.c_str(), port.base, 0, nullptr, port.filename.c_str()});
  }
  // Addresses are taken in a second pass, once the vector has stopped growing, because growth
  // would move the structs.
  state().portList.clear();
  for (parport& port : state().ports) {
    state().portList.push_back(&port);
  }
  list->portc = static_cast<int>(state().portList.size());
  list->portv = state().portList.empty() ? nullptr : state().portList.data();
  ++state().liveLists;
  return E1284_OK;
}

void ieee1284_free_ports(parport_list* list) {
  record("free_ports", nullptr);
  list->portc = 0;
  list->portv = nullptr;
  --state().liveLists;
}

int ieee1284_open(parport* port, int flags, int* capabilities) {
  record("open", port, flags);
  if (state().script.openResult != E1284_OK) {
    return fail(state().script.openResult, state().script.openErrno);
  }
  *capabilities = state().script.capabilities;
  ++state().openPorts;
  return E1284_OK;
}

int ieee1284_close(parport* port) {
  record("close", port);
  --state().openPorts;
  return E1284_OK;
}

int ieee1284_claim(parport* port) {
  record("claim", port);
  if (state().script.claimResult != E1284_OK) {
    return fail(state().script.claimResult, state().script.claimErrno);
  }
  ++state().claimedPorts;
  return E1284_OK;
}

void ieee1284_release(parport* port) {
  record("release", port);
  --state().claimedPorts;
}

int ieee1284_read_data(parport* port) {
  record("read_data", port);
  return state().script.readData;
}

void ieee1284_write_data(parport* port, unsigned char value) { record("write_data", port, value); }

int ieee1284_data_dir(parport* port, int reverse) {
  record("data_dir", port, reverse);
  return state().script.dataDirResult;
}

void ieee1284_write_control(parport* port, unsigned char levels) {
  record("write_control", port, levels);
}

// Not recorded, so the call lists the tests compare hold library calls alone.
bool ppdevAccessDenied() { return state().script.ppdevDenied; }

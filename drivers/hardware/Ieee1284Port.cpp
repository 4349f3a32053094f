// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ieee1284Port.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "PpdevAccess.h"

namespace {

constexpr uint16_t kDataRegister = 0x378;
constexpr uint16_t kControlRegister = 0x37A;
constexpr unsigned long kModuleBase = 0x378;
// What an ISA bus reads where nothing answers.
constexpr uint8_t kNothing = 0xFF;
// Control register bit 5: 1 turns the data lines to inputs.
constexpr uint8_t kReverseBit = 0x20;
constexpr uint8_t kControlLines = 0x0F;

constexpr const char* kPortVariable = "DULO517_PORT";
constexpr std::string_view kDevFolder = "/dev/";
// libieee1284's device for ports it reaches through raw I/O: shared by all
// ports, so it names none of them.
constexpr std::string_view kRawIoDevice = "/dev/port";

constexpr const char* kEnablePort =
    "enable the parallel port in the firmware setup and load the parport_pc and ppdev kernel "
    "modules (sudo modprobe parport_pc ppdev)";

std::string_view text(const char* value) { return value == nullptr ? "" : value; }

std::string_view withoutDevFolder(std::string_view path) {
  return path.starts_with(kDevFolder) ? path.substr(kDevFolder.size()) : path;
}

// The kernel's name of the port, parportN, as libieee1284 lists it under
// /proc/sys/dev/parport (name parportN, device /dev/parportN), under the
// older /proc/parport (name N, device /dev/parportN), or without ppdev (name
// parportN, device /dev/port or none). Empty for the ports libieee1284
// guesses when the kernel lists none.
std::string kernelName(const parport& port) {
  const std::string_view name = text(port.name);
  if (name.starts_with("parport")) {
    return std::string(name);
  }
  const std::string_view device = withoutDevFolder(text(port.filename));
  if (device.starts_with("parport")) {
    return std::string(device);
  }
  return {};
}

std::string withControlsEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      escaped += code;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string hexAddress(unsigned long address) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", address);
  return text;
}

// "parport0 at 0x378", or "port at 0x378" for a guessed port.
std::string describe(const parport& port) {
  std::string name = kernelName(port);
  if (port.base_addr == 0) {
    return name.empty() ? std::string(text(port.name)) : name;
  }
  return (name.empty() ? std::string("port") : name) + " at " + hexAddress(port.base_addr);
}

// The user may name the port by its kernel name, by its device node or by
// a link to the node (udev rules make such links).
bool portNamed(const parport& port, std::string_view wanted) {
  const std::string_view key = withoutDevFolder(wanted);
  if (key == text(port.name) || key == kernelName(port)) {
    return true;
  }
  const std::string_view device = text(port.filename);
  if (device.empty() || device == kRawIoDevice || wanted.find('/') == std::string_view::npos) {
    return false;
  }
  char wantedTarget[PATH_MAX];
  char deviceTarget[PATH_MAX];
  return realpath(std::string(wanted).c_str(), wantedTarget) != nullptr &&
         realpath(std::string(device).c_str(), deviceTarget) != nullptr &&
         std::string_view(wantedTarget) == deviceTarget;
}

// The bench program addresses 0x378, the usual motherboard port; add-in cards
// sit elsewhere, so without a port at 0x378 the first one listed is the best
// guess.
parport* defaultPort(const parport_list& ports) {
  for (int i = 0; i < ports.portc; ++i) {
    if (ports.portv[i]->base_addr == kModuleBase) {
      return ports.portv[i];
    }
  }
  return ports.portc > 0 ? ports.portv[0] : nullptr;
}

parport* namedPort(const parport_list& ports, std::string_view wanted) {
  for (int i = 0; i < ports.portc; ++i) {
    if (portNamed(*ports.portv[i], wanted)) {
      return ports.portv[i];
    }
  }
  return nullptr;
}

std::string wantedPort() {
  const char* value = std::getenv(kPortVariable);
  return value == nullptr ? std::string() : std::string(value);
}

std::string noPortMessage() { return std::string("no usable parallel port found; ") + kEnablePort; }

// Ports libieee1284 merely guessed at, because the kernel lists none, are no
// help to a user who named one.
std::string missingPortMessage(const std::string& wanted, const parport_list& ports) {
  std::string known;
  for (int i = 0; i < ports.portc; ++i) {
    if (!kernelName(*ports.portv[i]).empty()) {
      known += (known.empty() ? "" : ", ") + describe(*ports.portv[i]);
    }
  }
  const std::string message =
      "no parallel port " + wanted + " (chosen with --port or " + kPortVariable + "); ";
  if (known.empty()) {
    return message + "no parallel port found at all: " + kEnablePort;
  }
  return message + "the ports there are: " + known;
}

// No port to open: none at all, or not the one asked for.
std::string choiceFailure(const std::string& wanted, const parport_list& ports) {
  return wanted.empty() ? noPortMessage() : missingPortMessage(wanted, ports);
}

// libieee1284 lists guessed ports on a machine that has none, so a port that
// fails to open is taken as no port at all unless the system refused us.
std::string openFailureMessage(const parport& port, int result, int systemError) {
  const bool systemFailure = result == E1284_SYS || result == E1284_INIT;
  const bool denied = systemError == EACCES || systemError == EPERM || ppdevAccessDenied();
  if (systemFailure && denied) {
    return std::string("permission denied on the parallel port ") + describe(port) +
           "; add your user to group lp (sudo usermod -aG lp $USER, then log in again) and make "
           "sure the ppdev and parport_pc kernel modules are loaded";
  }
  return std::string("no usable parallel port: ") + describe(port) + " cannot be opened; " +
         kEnablePort;
}

std::string busyMessage(const parport& port) {
  const std::string name = kernelName(port);
  return (name.empty() ? describe(port) : name) +
         " is in use by another program; close it, or choose another port with --port or " +
         kPortVariable;
}

// The name every program derives from the port, however it reaches it:
// its kernel name, or its address for a port the kernel does not list.
std::string lockName(const parport& port) {
  std::string name = kernelName(port);
  if (!name.empty()) {
    return name;
  }
  return port.base_addr == 0 ? std::string(text(port.name)) : "port-" + hexAddress(port.base_addr);
}

std::string noReverseMessage(const parport& port) {
  return std::string("the parallel port ") + describe(port) +
         " cannot switch its data lines to inputs, so reads return the last byte written; set "
         "the port to PS/2, EPP or ECP mode in the firmware setup";
}

// Opened without F1284_EXCL, which fails while the kernel's printer driver is
// loaded. errno is cleared first so that a stale one is not blamed on the port.
// Empty when the port is open and claimed.
std::string openAndClaim(parport* port, int* capabilities) {
  errno = 0;
  int result = ieee1284_open(port, 0, capabilities);
  if (result != E1284_OK) {
    return openFailureMessage(*port, result, errno);
  }
  errno = 0;
  result = ieee1284_claim(port);
  if (result != E1284_OK) {
    std::string message = openFailureMessage(*port, result, errno);
    ieee1284_close(port);
    return message;
  }
  return {};
}

}  // namespace

bool Ieee1284Port::open() {
  if (m_state == State::Open) {
    return true;
  }
  const std::string wanted = wantedPort();
  parport_list ports{};
  if (ieee1284_find_ports(&ports, 0) != E1284_OK) {
    fail(choiceFailure(wanted, parport_list{}));
    return false;
  }
  parport* port = wanted.empty() ? defaultPort(ports) : namedPort(ports, wanted);
  int capabilities = 0;
  std::string failure;
  if (port == nullptr) {
    failure = choiceFailure(wanted, ports);
  } else if (!m_lock.take(lockName(*port))) {
    failure = busyMessage(*port);
  } else {
    failure = openAndClaim(port, &capabilities);
  }
  if (!failure.empty()) {
    m_lock.release();
    ieee1284_free_ports(&ports);
    fail(failure);
    return false;
  }
  // Held until close: every claim resets the control lines.
  m_ports = ports;
  m_port = port;
  m_state = State::Open;
  m_reverse = false;
  m_status = describe(*port);
  m_lastReport.clear();
  checkReverse(capabilities);
  return true;
}

void Ieee1284Port::fail(const std::string& message) {
  m_state = State::Failed;
  m_status = message;
  report(message);
}

// The program goes on without the port, and every access would fail the
// same way: one line says it, under the name of the program that prints it.
// A port name from the environment may hold anything: control characters
// reach the terminal escaped.
void Ieee1284Port::report(const std::string& message) {
  if (message != m_lastReport) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                 withControlsEscaped(message).c_str());
    m_lastReport = message;
  }
}

// libieee1284 fails ieee1284_data_dir both ways on a port that cannot switch,
// so the test asks for outputs, which the claim has set already: the port never
// starts driving lines the module might be driving. Such a port stays open,
// since writes still work.
void Ieee1284Port::checkReverse(int capabilities) {
  if ((capabilities & CAP1284_BYTE) == 0 || ieee1284_data_dir(m_port, 0) != E1284_OK) {
    m_status = noReverseMessage(*m_port);
    report(m_status);
  }
}

void Ieee1284Port::close() {
  if (m_state == State::Open) {
    ieee1284_release(m_port);
    ieee1284_close(m_port);
    ieee1284_free_ports(&m_ports);
    m_lock.release();
    m_port = nullptr;
    m_status = "Parallel port closed";
  }
  m_state = State::Closed;
  m_lastReport.clear();
}

bool Ieee1284Port::openAtFirstUse() {
  if (m_state == State::Closed) {
    open();
  }
  return m_state == State::Open;
}

uint8_t Ieee1284Port::read(uint16_t address) {
  if (!openAtFirstUse() || address != kDataRegister) {
    return kNothing;
  }
  // A negative result is the library's error code, not a level on the lines.
  const int value = ieee1284_read_data(m_port);
  return value < 0 ? kNothing : static_cast<uint8_t>(value & 0xFF);
}

void Ieee1284Port::write(uint16_t address, uint8_t value) {
  if (!openAtFirstUse()) {
    return;
  }
  if (address == kDataRegister) {
    ieee1284_write_data(m_port, value);
  } else if (address == kControlRegister) {
    writeControl(value);
  }
}

// The module is told to drive the data lines only by control bytes that also
// turn the port's data lines to inputs, and the two must never drive them at
// once. Turning them to inputs, the port lets go before the new
// control levels can start the module; turning them back to outputs, the new
// levels stop the module before the port drives again.
void Ieee1284Port::writeControl(uint8_t value) {
  const bool reverse = (value & kReverseBit) != 0;
  if (reverse && !m_reverse) {
    setReverse(true);
  }
  // ieee1284_write_control takes the lines' logical levels and itself inverts
  // the lines a PC port inverts (nStrobe, nAutoFd, nSelectIn); the direction
  // bit is not among them.
  ieee1284_write_control(m_port,
                         static_cast<unsigned char>((value & kControlLines) ^ C1284_INVERTED));
  if (!reverse && m_reverse) {
    setReverse(false);
  }
}

void Ieee1284Port::setReverse(bool reverse) {
  ieee1284_data_dir(m_port, reverse ? 1 : 0);
  m_reverse = reverse;
}

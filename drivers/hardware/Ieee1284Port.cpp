#include "Ieee1284Port.h"

#include <cerrno>
#include <cstdio>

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

constexpr const char* kNoPortMessage =
    "dulo517: no usable parallel port found; enable the parallel port in the firmware setup and "
    "load the parport_pc and ppdev kernel modules (sudo modprobe parport_pc ppdev)";
constexpr const char* kPermissionMessage =
    "dulo517: permission denied on the parallel port; add your user to group lp (sudo usermod "
    "-aG lp $USER, then log in again) and make sure the ppdev and parport_pc kernel modules are "
    "loaded";
constexpr const char* kNoReverseMessage =
    "dulo517: the parallel port cannot switch its data lines to inputs, so reads return the last "
    "byte written; set the port to PS/2, EPP or ECP mode in the firmware setup";

void report(const char* message) { std::fprintf(stderr, "%s\n", message); }

// The bench program addresses 0x378, the usual motherboard port; add-in cards
// sit elsewhere, so without a port at 0x378 the first one listed is the best
// guess.
parport* choosePort(const parport_list& ports) {
  for (int i = 0; i < ports.portc; ++i) {
    if (ports.portv[i]->base_addr == kModuleBase) {
      return ports.portv[i];
    }
  }
  return ports.portc > 0 ? ports.portv[0] : nullptr;
}

// libieee1284 lists guessed ports on a machine that has none, so a port that
// fails to open is taken as no port at all unless the system refused us.
const char* failureMessage(int result, int systemError) {
  const bool systemFailure = result == E1284_SYS || result == E1284_INIT;
  const bool denied = systemError == EACCES || systemError == EPERM || ppdevAccessDenied();
  return systemFailure && denied ? kPermissionMessage : kNoPortMessage;
}

// Opened without F1284_EXCL, which fails while the kernel's printer driver is
// loaded. errno is cleared first so that a stale one is not blamed on the port.
bool openAndClaim(parport* port, int* capabilities) {
  if (port == nullptr) {
    report(kNoPortMessage);
    return false;
  }
  errno = 0;
  int result = ieee1284_open(port, 0, capabilities);
  if (result != E1284_OK) {
    report(failureMessage(result, errno));
    return false;
  }
  errno = 0;
  result = ieee1284_claim(port);
  if (result != E1284_OK) {
    report(failureMessage(result, errno));
    ieee1284_close(port);
    return false;
  }
  return true;
}

}  // namespace

bool Ieee1284Port::open() {
  if (m_port != nullptr) {
    return true;
  }
  parport_list ports{};
  if (ieee1284_find_ports(&ports, 0) != E1284_OK) {
    report(kNoPortMessage);
    return false;
  }
  parport* port = choosePort(ports);
  int capabilities = 0;
  if (!openAndClaim(port, &capabilities)) {
    ieee1284_free_ports(&ports);
    return false;
  }
  // Held until close: every claim resets the control lines.
  m_ports = ports;
  m_port = port;
  m_reverse = false;
  checkReverse(capabilities);
  return true;
}

// libieee1284 fails ieee1284_data_dir both ways on a port that cannot switch,
// so the test asks for outputs, which the claim has set already: the port never
// starts driving lines the module might be driving. Such a port stays open,
// since writes still work.
void Ieee1284Port::checkReverse(int capabilities) {
  if ((capabilities & CAP1284_BYTE) == 0 || ieee1284_data_dir(m_port, 0) != E1284_OK) {
    report(kNoReverseMessage);
  }
}

void Ieee1284Port::close() {
  if (m_port == nullptr) {
    return;
  }
  ieee1284_release(m_port);
  ieee1284_close(m_port);
  ieee1284_free_ports(&m_ports);
  m_port = nullptr;
}

uint8_t Ieee1284Port::read(uint16_t address) const {
  if (m_port == nullptr || address != kDataRegister) {
    return kNothing;
  }
  // A negative result is the library's error code, not a level on the lines.
  const int value = ieee1284_read_data(m_port);
  return value < 0 ? kNothing : static_cast<uint8_t>(value & 0xFF);
}

void Ieee1284Port::write(uint16_t address, uint8_t value) {
  if (m_port == nullptr) {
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

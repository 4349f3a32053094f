// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimingIeee1284.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace timing {
namespace {

parport port{"parport0", 0x378, 0x77A, nullptr, "/dev/parport0"};
parport* portList[] = {&port};
CallCounts counts;
// The read end of a pipe, for a real ioctl per port access; -1 while unpriced.
int pricedFd = -1;

void call() { ++counts.calls; }

// FIONREAD on a pipe is a real ioctl that touches no device: the kernel entry
// and exit a ppdev access pays, without the port.
void portIoctl() {
  ++counts.calls;
  ++counts.ioctls;
  if (pricedFd >= 0) {
    int waiting = 0;
    ioctl(pricedFd, FIONREAD, &waiting);
  }
}

}  // namespace

CallCounts callCounts() { return counts; }

void setPriced(bool priced) {
  if (priced && pricedFd < 0) {
    int fds[2];
    if (pipe(fds) != 0) {
      std::perror("pipe");
      std::exit(1);
    }
    close(fds[1]);
    pricedFd = fds[0];
  } else if (!priced && pricedFd >= 0) {
    close(pricedFd);
    pricedFd = -1;
  }
}

parport* benchPort() { return &port; }

}  // namespace timing

using timing::call;
using timing::portIoctl;

int ieee1284_find_ports(parport_list* list, int) {
  call();
  list->portc = 1;
  list->portv = timing::portList;
  return E1284_OK;
}

void ieee1284_free_ports(parport_list* list) {
  call();
  list->portc = 0;
  list->portv = nullptr;
}

int ieee1284_open(parport*, int, int* capabilities) {
  call();
  *capabilities = CAP1284_RAW | CAP1284_BYTE | CAP1284_COMPAT;
  return E1284_OK;
}

int ieee1284_close(parport*) {
  call();
  return E1284_OK;
}

int ieee1284_claim(parport*) {
  call();
  return E1284_OK;
}

void ieee1284_release(parport*) { call(); }

int ieee1284_read_data(parport*) {
  portIoctl();
  return 0x28;
}

void ieee1284_write_data(parport*, unsigned char) { portIoctl(); }

int ieee1284_data_dir(parport*, int) {
  portIoctl();
  return E1284_OK;
}

void ieee1284_write_control(parport*, unsigned char) { portIoctl(); }

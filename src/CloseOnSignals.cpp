// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "CloseOnSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <csignal>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The handler may only write to a pipe; the window's thread reads it.
int signalPipe[2] = {-1, -1};
std::atomic<bool> closing{false};

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch these");

void onStopSignal(int signalNumber) {
  if (closing.exchange(true)) {
    // The second: the default action, which ends the program.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    return;
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void closeOnStopSignals(QWidget& window) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char byte = 0;
    while (::read(signalPipe[0], &byte, 1) > 0) {
    }
    // A close the user turned down (the settings not saved, the box
    // answered OK) is no first signal: the next one, a log-out, tries again.
    if (!window.close()) {
      closing = false;
    }
  });
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : kSignals) {
    sigaction(signalNumber, &action, nullptr);
  }
}

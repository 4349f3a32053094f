// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeasurementPacing.h"

#include <chrono>
#include <thread>

namespace {

// A converter edge closes the gate at most this long before the poll sees it.
constexpr std::chrono::microseconds kPollSpacing{200};

}  // namespace

MeasurementPacing busyPacing() {
  return {[](int64_t) {}, [] {}};
}

MeasurementPacing sleepingPacing() {
  return {
      [](int64_t remaining) { std::this_thread::sleep_for(std::chrono::milliseconds(remaining)); },
      [] { std::this_thread::sleep_for(kPollSpacing); }};
}

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated driver library shows its users, beyond the five driver
// functions, only the bench they set up and look into: SimulatedBench and
// what they read and set of the module's registers. Everything else is
// hidden, so that the library's calls among its own parts bind directly
// instead of through the dynamic linker.
#pragma once

#define SIMULATED_EXPORT __attribute__((visibility("default")))

// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What a command does with the results store.
#pragma once

enum class StoreAccess {
  // Adds runs and approvals; brings an older store's schema up to date.
  ReadWrite,
  // Only reads: an existing store is opened read-only and left as it is, an
  // older schema read without being brought up to date, so that a copy the
  // user may only read (an auditor's, an archive's) can be read. A store
  // that is not there yet is made, as on any first use.
  ReadOnly,
};

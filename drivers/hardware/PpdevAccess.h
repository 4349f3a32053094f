// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the user may do with the kernel's parallel port device nodes.
#pragma once

// True when a ppdev device node (/dev/parportN) exists that this user may not
// open for reading and writing.
bool ppdevAccessDenied();

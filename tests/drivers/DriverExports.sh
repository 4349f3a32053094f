#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Every driver library exports the five functions of drivers/portlib/PortLib.h with C
# linkage, and no other C symbol; the hardware driver exports nothing else at
# all, so libieee1284 and the port object stay inside it.
# Usage: DriverExports.sh HARDWARE_LIBRARY OTHER_DRIVER_LIBRARY...
set -euo pipefail
expected=$(printf '%s\n' CloseTVicPort OpenTVicPort PortLibStatus ReadPort WritePort)
exports() { nm -D --defined-only "$1" | awk '{ print $3 }' | LC_ALL=C sort; }
status=0
for library in "$@"; do
  c_symbols=$(exports "$library" | grep -v '^_Z' || true)
  if [ "$c_symbols" != "$expected" ]; then
    printf 'FAIL: %s exports these C symbols:\n%s\n' "$library" "$c_symbols" >&2
    status=1
  fi
done
all=$(exports "$1")
if [ "$all" != "$expected" ]; then
  printf 'FAIL: %s exports more than the five functions:\n%s\n' "$1" "$all" >&2
  status=1
fi
exit $status

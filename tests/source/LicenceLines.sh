#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Each source file given says its licence in its first lines, as the SPDX
# tag that licensecheck and reuse read.
# Usage: LicenceLines.sh FILE...
set -euo pipefail
unlicensed=()
for file; do
  head -n 4 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || unlicensed+=("$file")
done
if [ ${#unlicensed[@]} -gt 0 ]; then
  echo "no SPDX-License-Identifier line in the first four lines of:" >&2
  printf '  %s\n' "${unlicensed[@]}" >&2
  exit 1
fi
echo "${#@} source files carry their licence"

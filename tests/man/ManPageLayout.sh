#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Each man page, as man shows it 80 columns wide, has no line past the 80th
# column, and man has nothing to warn about; each example in it is a literal
# block, so that a command is never filled, wrapped or hyphenated.
# Usage: ManPageLayout.sh MAN_DIR PROGRAM...
set -euo pipefail
man=$1
shift
command -v man >/dev/null || { echo "SKIP: man is missing (install man-db)"; exit 77; }
export LC_ALL=C.UTF-8 MANWIDTH=80
failed=0
fail() {
  printf 'FAIL: %s\n' "$1" >&2
  failed=1
}

for program in "$@"; do
  page=$man/$program.1
  [ -f "$page" ] || { fail "no man page $page"; continue; }
  warnings=$(man -l -P cat "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $program(1):
$warnings"
  long=$(man -l -P cat "$page" 2>/dev/null | grep -n '.\{81,\}' || true)
  [ -z "$long" ] || fail "$program(1) has lines past the 80th column:
$long"
  # scdoc makes a literal block ".nf" then ".RS"; an indented paragraph,
  # which is filled, ".RS" alone.
  filled=$(awk '/^\.SH / { examples = ($2 == "EXAMPLES") }
                examples && /^\.RS/ && previous != ".nf" { print FILENAME ":" FNR }
                { previous = $0 }' "$page")
  [ -z "$filled" ] || fail "$program(1) has examples that are filled, not literal, at
$filled"
  grep -q '^\.SH EXAMPLES' "$page" || fail "$program(1) has no EXAMPLES"
done
exit "$failed"

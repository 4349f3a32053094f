#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# A lot tested while its PostgreSQL server goes away and comes back, run by
# with-postgresql.sh: the runs tested while it is away are spooled and their
# verdicts given (exit status as for a stored run); `results sync` uploads
# each once and a second sync changes nothing; the runs are then in the
# store, as approved as their plan was before they ran.
# Usage: with-postgresql.sh ServerAwayTest.sh DULO517CTL_SIM PLAN
set -uo pipefail
ctl=$1 plan=$2
export XDG_STATE_HOME
XDG_STATE_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_STATE_HOME"' EXIT
export DULO517_DATABASE=$DULO517_TEST_POSTGRESQL
source "$(dirname "$0")/postgresql-server.sh"
failed=0
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected '$2', got '$3'" >&2
    failed=1
  fi
}
test_unit() {
  "$ctl" --unit "$1" "${@:2}" test "$plan" --serial "$1" > "$XDG_STATE_HOME/$1.out" 2>&1
}

"$ctl" plan approve "$plan" --by QE > /dev/null
test_unit U1; expect "U1 with the server" 0 $?
postgresql_server stop
test_unit U2; expect "U2 while away" 0 $?
test_unit U3 --fault gain=1.2; expect "U3 while away" 1 $?
grep -q "^verdict: PASS" "$XDG_STATE_HOME/U2.out"; expect "U2's verdict" 0 $?
grep -q "spooled in" "$XDG_STATE_HOME/U3.out"; expect "U3 spooled" 0 $?
expect "spooled files" 2 "$(ls "$XDG_STATE_HOME/dulo517/spool" | wc -l)"
"$ctl" results sync > /dev/null 2>&1; expect "sync while away" 2 $?
postgresql_server start
expect "first sync" "uploaded 2, there already 0, left 0, quarantined 0" \
  "$("$ctl" results sync | sed 's/ in .*//')"
expect "second sync" "uploaded 0, there already 0, left 0, quarantined 0" \
  "$("$ctl" results sync | sed 's/ in .*//')"
expect "runs stored" 3 "$("$ctl" results --format csv | tail -n +2 | wc -l)"
expect "U2 approved" "no" "$("$ctl" results --serial U2 --format csv | tail -n 1 | cut -d, -f13)"
exit "$failed"

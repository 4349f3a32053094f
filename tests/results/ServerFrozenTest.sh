#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# A PostgreSQL server that hangs in the middle of a run, run by
# with-postgresql.sh: its processes are stopped (SIGSTOP), so that the kernel
# still takes every packet and nothing answers. A run goes on past the save
# that waits, gives its verdict and spools its record within bounded time;
# Ctrl+C ends a run within 2 s and spools it as ABORTED, and ends a command
# that waits to connect all the same. Once the server is back, `results
# sync` uploads each run with its outcome.
# Usage: with-postgresql.sh ServerFrozenTest.sh DULO517CTL_SIM PLAN
set -uo pipefail
ctl=$1 plan=$2
export XDG_STATE_HOME
XDG_STATE_HOME=$(mktemp -d)
export DULO517_DATABASE=$DULO517_TEST_POSTGRESQL
folder=${DULO517_TEST_POSTGRESQL#*host=}
postmaster=$(head -n 1 "$folder/data/postmaster.pid")
frozen=()
thaw() {
  if [ "${#frozen[@]}" -gt 0 ]; then
    kill -CONT "${frozen[@]}"
  fi
  frozen=()
}
trap 'thaw; rm -rf "$XDG_STATE_HOME"' EXIT
# The server and every backend, checkpointer and writer it started.
freeze() {
  read -r -a frozen <<< "$postmaster $(pgrep -P "$postmaster" | tr '\n' ' ')"
  kill -STOP "${frozen[@]}"
}
failed=0
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected '$2', got '$3'" >&2
    failed=1
  fi
}
now_ms() { date +%s%3N; }
# A unit tested in the background, killed should it outlast any bound.
start_unit() {
  "$ctl" --unit "$1" test "$plan" --serial "$1" > "$XDG_STATE_HOME/$1.out" 2>&1 &
  unit=$!
  # Away from the test's output, so that a sleep left behind holds nothing open.
  (sleep 60 && kill -KILL "$unit") > /dev/null 2>&1 &
  reaper=$!
}
end_unit() {
  wait "$unit"
  status=$?
  kill "$reaper" 2> /dev/null
}
outcome_of() {
  "$ctl" results --serial "$1" --format csv | tail -n 1 | cut -d, -f11
}

"$ctl" plan approve "$plan" --by QE > /dev/null

# Frozen 0.8 s into the run, without Ctrl+C: the step's save gives up, the
# run goes on to its verdict.
started=$(now_ms)
start_unit F1
sleep 0.8
freeze
end_unit
took=$(($(now_ms) - started))
expect "F1's status" 0 "$status"
grep -q "^verdict: PASS" "$XDG_STATE_HOME/F1.out"; expect "F1's verdict" 0 $?
grep -q "did not answer within" "$XDG_STATE_HOME/F1.out"; expect "F1's warning" 0 $?
grep -q "spooled in" "$XDG_STATE_HOME/F1.out"; expect "F1 spooled" 0 $?
expect "F1 within 15 s" 1 "$((took < 15000))"
thaw
expect "F1 uploaded" "uploaded 1, there already 0, left 0, quarantined 0" \
  "$("$ctl" results sync | sed 's/ in .*//')"
expect "F1's outcome" PASS "$(outcome_of F1)"

# Frozen again, then Ctrl+C: the command ends within 2 s, its run spooled.
start_unit F2
sleep 0.8
freeze
sleep 0.3
kill -INT "$unit"
interrupted=$(now_ms)
end_unit
took=$(($(now_ms) - interrupted))
expect "F2's status" 130 "$status"
expect "F2 within 2 s of Ctrl+C" 1 "$((took < 2000))"
grep -q "spooled in" "$XDG_STATE_HOME/F2.out"; expect "F2 spooled" 0 $?

# Still frozen, Ctrl+C while the next test connects, which nothing watches:
# the command ends two seconds after the signal all the same.
start_unit F3
sleep 0.5
kill -INT "$unit"
interrupted=$(now_ms)
end_unit
took=$(($(now_ms) - interrupted))
expect "F3's status" 130 "$status"
expect "F3 within 3 s of Ctrl+C" 1 "$((took < 3000))"
thaw
expect "F2 uploaded" "uploaded 1, there already 0, left 0, quarantined 0" \
  "$("$ctl" results sync | sed 's/ in .*//')"
expect "F2's outcome" ABORTED "$(outcome_of F2)"

if grep -h "Unable to free statement" "$XDG_STATE_HOME"/*.out; then
  echo "FAIL: the driver's own lines on standard error" >&2
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  cat "$XDG_STATE_HOME"/*.out >&2
fi
exit "$failed"

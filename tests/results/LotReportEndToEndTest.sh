#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# A lot of twelve simulated units on the shipped production plan, tested as a
# line tests them, and its lot report read back with pdftotext: the yields
# and counts the lot was built to give, a Cpk worked out here from the
# measurements' export, and `results summary --format json` giving the same
# figures, the mean cycle time among them. On SQLite, or on the PostgreSQL server that
# with-postgresql.sh starts when it runs this.
# Usage: [with-postgresql.sh] LotReportEndToEndTest.sh DULO517CTL_SIM PLAN
set -uo pipefail
ctl=$1 plan=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
export DULO517_DATABASE=${DULO517_TEST_POSTGRESQL:-sqlite:$work/lot.sqlite}
command -v pdftotext > /dev/null || { echo "pdftotext missing: skipped"; exit 77; }
failed=0
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected '$2', got '$3'" >&2
    failed=1
  fi
}
test_unit() {
  "$ctl" --unit "$1" "${@:2}" test "$plan" --serial "$1" > "$work/$1.out" 2>&1
}

"$ctl" plan approve "$plan" --by QE > /dev/null || exit 1
# Nine good units; 105 fails its gain, then passes once mended; 108 has a
# DAC bit stuck; 110 is not in the fixture at first (nothing answers at the
# address: ERROR, no attempt), then passes.
for unit in 101 102 103 104 106 107 109 111 112; do
  test_unit "D517-000$unit"; expect "D517-000$unit" 0 $?
done
test_unit D517-000105 --fault gain=1.2; expect "105 first" 1 $?
test_unit D517-000105; expect "105 again" 0 $?
test_unit D517-000108 --fault dac-bit=3; expect "108" 1 $?
test_unit D517-000110 --base 16; expect "110 not in the fixture" 2 $?
test_unit D517-000110; expect "110 again" 0 $?

"$ctl" report --since 2000-01-01 --include simulated --output "$work/lot.pdf" > /dev/null ||
  { echo "FAIL: report" >&2; exit 1; }
text=$(pdftotext -layout "$work/lot.pdf" -)
field() { sed -n "s/^ *$1  *//p" <<< "$text" | head -n 1; }
expect "units" 12 "$(field "Units tested (first run in the span)")"
expect "first-pass yield" "83.3 % (10 of 12)" "$(field "First-pass yield (first verdict PASS)")"
expect "final yield" "91.7 % (11 of 12)" "$(field "Final yield (last verdict PASS)")"
expect "attempts" 13 "$(field "Attempts (runs with a verdict)")"
expect "errors" 1 "$(field "ERROR runs (no verdict)")"
first_failures=$(sed -n '/^First failing measurements/,/^Measurements/p' <<< "$text" |
  awk '$2 == 1 { print $1 }' | sort | tr '\n' ' ')
expect "first failures" "dac_bits.max_residual transfer.gain " "$first_failures"

# f_0mV's Cpk from the export: the values of each unit's first PASS or FAIL
# run (the export lists the newest first; a dead converter gives none), their
# mean and sample deviation, the nearer of the limits 1950 and 2050.
by_hand=$("$ctl" results export --format csv | tac |
  awk -F, '$14 == "f_0mV" && ($10 == "PASS" || $10 == "FAIL") && !seen[$2]++ && $15 != "" {
             n++; sum += $15; squares += $15 * $15 }
           END { mean = sum / n; sd = sqrt((squares - n * mean * mean) / (n - 1));
                 near = (2050 - mean < mean - 1950) ? 2050 - mean : mean - 1950;
                 printf "%d %.2f", n, near / (3 * sd) }')
reported=$(awk '$1 == "f_0mV" { print $3, $NF }' <<< "$text")
expect "f_0mV's count and Cpk" "$by_hand" "$reported"

# The summary is the report's figures: Qt writes the keys in order.
json=$("$ctl" results summary --since 2000-01-01 --include simulated --format json) ||
  { echo "FAIL: results summary" >&2; exit 1; }
number() { grep -o "\"$1\":[^,}]*" <<< "$2" | head -n 1 | cut -d: -f2; }
expect "summary's units" 12 "$(number units "$json")"
expect "summary's first-pass units" 10 "$(number first_pass_units "$json")"
expect "summary's final units" 11 "$(number final_pass_units "$json")"
expect "summary's attempts" 13 "$(number attempts "$json")"
expect "summary's errors" 1 "$(number error_runs "$json")"
# Fourteen runs at this one station, a few seconds apart: thirteen cycles.
expect "summary's cycles" 13 "$(number cycles "$json")"
expect "the report's mean cycle time" "$(printf '%.1f s' "$(number mean_cycle_seconds "$json")")" \
  "$(field "Mean cycle time" | cut -d' ' -f1,2)"
f_0mv=$(grep -o '{[^{}]*"name":"f_0mV"[^{}]*}' <<< "$json")
expect "summary's f_0mV n and Cpk" "$by_hand" \
  "$(number n "$f_0mv") $(printf %.2f "$(number cpk "$f_0mv")")"
exit "$failed"

#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# The roles of a line's shared PostgreSQL database, as docs/database.md grants them,
# run by with-postgresql.sh: the benches' role tests units, finishes their
# runs and issues their certificates but may not approve a plan, revoke an
# approval nor change a finished run; the approvers' role approves and
# revokes, and issues no certificate. A role that may only insert and select is
# refused before a unit is tested, with the GRANT it lacks, and nothing is
# stored or spooled.
# Usage: with-postgresql.sh SharedDatabaseRolesTest.sh DULO517CTL_SIM PLAN
set -uo pipefail
ctl=$1 plan=$2
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
folder=${DULO517_TEST_POSTGRESQL#*host=}
export XDG_STATE_HOME
XDG_STATE_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_STATE_HOME"' EXIT
unset DULO517_DATABASE
failed=0
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected '$2', got '$3'" >&2
    failed=1
  fi
}
sql() {
  "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$folder" -U "$1" -d "$2" -c "$3" 2>&1
}
at() { echo "postgresql://$1@/line?host=$folder"; }
as() {
  local role=$1 name=$2
  shift 2
  "$ctl" --unit "$name" "$@" --database "$(at "$role")" > "$XDG_STATE_HOME/$name.out" 2>&1
}
outcome_of() {
  "$ctl" results --serial "$1" --format csv --database "$(at dulo517_owner)" 2> /dev/null |
    tail -n +2 | cut -d, -f11,13
}

for role in dulo517_owner bench approver inserter; do
  sql dulo517 postgres "CREATE ROLE $role LOGIN" > /dev/null
done
sql dulo517 postgres "CREATE DATABASE line OWNER dulo517_owner" > /dev/null
"$ctl" results init --database "$(at dulo517_owner)" > /dev/null
expect "grants" "" "$(sql dulo517_owner line "
  GRANT SELECT ON ALL TABLES IN SCHEMA public TO bench;
  GRANT INSERT ON plans, runs, steps, measurements, sweeps, sweep_points, certificate_issues,
    readings TO bench;
  GRANT UPDATE (outcome, reason, ended_ms) ON runs TO bench;
  GRANT SELECT ON ALL TABLES IN SCHEMA public TO approver;
  GRANT INSERT ON plans, approvals, revocations TO approver;
  GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA public TO inserter;")"

as bench U1 test "$plan" --serial U1; expect "U1 tested by bench" 0 $?
expect "U1 finished, an engineering run" "PASS,yes" "$(outcome_of U1)"
as bench A1 plan approve "$plan" --by QE; expect "bench approving" 2 $?
grep -q "role bench lacks the right to approve plans (GRANT INSERT ON approvals TO bench" \
  "$XDG_STATE_HOME/A1.out"; expect "why bench may not approve" 0 $?
as approver A2 plan approve "$plan" --by QE; expect "approver approving" 0 $?
as bench U2 test "$plan" --serial U2; expect "U2 tested by bench" 0 $?
expect "U2 finished, on an approved plan" "PASS,no" "$(outcome_of U2)"
refused=$(sql bench line "UPDATE runs SET outcome = 'FAIL'")
grep -q "is finished and kept as it is" <<< "$refused"; expect "bench changing a finished run" 0 $?
name=$(sed -n 's/^name = "\(.*\)"$/\1/p' "$plan" | head -n 1)
version=$(sed -n 's/^version = "\(.*\)"$/\1/p' "$plan" | head -n 1)
as bench R1 plan revoke "$name" "$version" --by QE --reason "limits too loose"
expect "bench revoking" 2 $?
grep -q "role bench lacks the right to revoke plans' approvals (GRANT INSERT ON revocations TO bench" \
  "$XDG_STATE_HOME/R1.out"; expect "why bench may not revoke" 0 $?
as approver R2 plan revoke "$name" "$version" --by QE --reason "limits too loose"
expect "approver revoking" 0 $?
as bench U4 test "$plan" --serial U4; expect "U4 tested by bench" 0 $?
expect "U4 finished, an engineering run" "PASS,yes" "$(outcome_of U4)"

u4=$("$ctl" results --serial U4 --format csv --database "$(at bench)" | tail -n 1 | cut -d, -f1)
as bench C1 report "$u4" --output "$XDG_STATE_HOME/C1.pdf"; expect "bench issuing" 0 $?
grep -q "issue 1 of run $u4" "$XDG_STATE_HOME/C1.out"; expect "C1 issue" 0 $?
as approver C2 report "$u4" --output "$XDG_STATE_HOME/C2.pdf"; expect "approver issuing" 2 $?
grep -q "role approver lacks the right to issue certificates (GRANT INSERT ON certificate_issues TO approver" \
  "$XDG_STATE_HOME/C2.out"; expect "why approver may not issue" 0 $?
expect "C2 written" no "$([ -e "$XDG_STATE_HOME/C2.pdf" ] && echo yes || echo no)"
as bench C3 report "$u4" --output "$XDG_STATE_HOME/C3.pdf"; expect "bench issuing again" 0 $?
grep -q "issue 2 of run $u4" "$XDG_STATE_HOME/C3.out"; expect "C3 issue" 0 $?

as inserter U3 test "$plan" --serial U3; expect "U3 tested by inserter" 2 $?
grep -q "role inserter lacks the right to record test runs (GRANT UPDATE (outcome, reason, ended_ms) ON runs TO inserter" \
  "$XDG_STATE_HOME/U3.out"; expect "why inserter may not test" 0 $?
expect "U3 lines" 1 "$(wc -l < "$XDG_STATE_HOME/U3.out")"
expect "U3 stored" "" "$(outcome_of U3)"
expect "U3 spooled" 0 "$(ls "$XDG_STATE_HOME/dulo517/spool" 2> /dev/null | wc -l)"

if grep -h "Unable to free statement" "$XDG_STATE_HOME"/*.out; then
  echo "FAIL: the driver's own lines on standard error" >&2
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  tail -n 3 "$XDG_STATE_HOME"/*.out >&2
fi
exit "$failed"

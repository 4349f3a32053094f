#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# dulo517-dashboard over HTTP, on a store that dulo517ctl-sim fills with
# three units (one failing at first): the line's figures are `results
# summary`'s, a unit's certificate is the one `report` issued, every answer
# forbids outside sources, what must be refused is, and a store that goes
# away and comes back gives a page that says so and then the figures again,
# without the dashboard restarted. On SQLite the store's file is removed and
# put back; run by with-postgresql.sh, the store is its throwaway server's,
# stopped and started again.
# Usage: DashboardEndToEnd.sh BIN_DIR PLAN
set -euo pipefail
bin=$1 plan=$2
work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
if [ -n "${DULO517_TEST_POSTGRESQL:-}" ]; then
  source "$(dirname "$0")/../results/postgresql-server.sh"
  db=$DULO517_TEST_POSTGRESQL
  store_away() { postgresql_server stop; }
  store_back() { postgresql_server start; }
else
  db=sqlite:$work/results.sqlite
  store_away() { mv "$work/results.sqlite" "$work/away.sqlite"; }
  store_back() { mv "$work/away.sqlite" "$work/results.sqlite"; }
fi
ctl=("$bin/dulo517ctl-sim")
fail() { echo "FAIL: $*" >&2; exit 1; }

"${ctl[@]}" --unit D517-000001 test "$plan" --serial D517-000001 --database "$db" > /dev/null
"${ctl[@]}" --unit D517-000002 --fault dac-bit=3 test "$plan" --serial D517-000002 \
  --database "$db" > /dev/null || true
"${ctl[@]}" --unit D517-000002 test "$plan" --serial D517-000002 --database "$db" > /dev/null
"${ctl[@]}" --unit D517-000003 test "$plan" --serial D517-000003 --database "$db" > /dev/null

"$bin/dulo517-dashboard" --database "$db" --listen 127.0.0.1:0 > "$work/started" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q 'on http://' "$work/started" && break
  sleep 0.1
done
grep -q "serving $db on http://127.0.0.1:" "$work/started" || fail "start: $(cat "$work/started")"
base=$(sed -n 's|.* on \(http://[^ ]*\)/$|\1|p' "$work/started")

# get PATH: the status on stdout, the body in $work/body, headers in $work/headers.
get() {
  curl -s -o "$work/body" -D "$work/headers" -w '%{http_code}' --max-time 20 "${@:2}" "$base$1"
}

kinds=include=engineering,simulated
[ "$(get "/api/line?$kinds")" = 200 ] || fail "/api/line: $(cat "$work/body")"
cp "$work/body" "$work/line.json"
"${ctl[@]}" results summary --since "$(date +%F)" --include engineering,simulated \
  --format json --database "$db" > "$work/summary.json"
python3 - "$work/line.json" "$work/summary.json" <<'PYTHON' || fail "figures differ"
import json, sys
line, summary = (json.load(open(path)) for path in sys.argv[1:])
for key, value in summary.items():
    assert line[key] == value, (key, line[key], value)
revision = line["revisions"][0]
# Worked out by hand: three units, D517-000002 failing first.
assert (revision["units"], revision["attempts"]) == (3, 4), revision
assert (revision["first_pass_units"], revision["final_pass_units"]) == (2, 3), revision
assert [run["serial"] for run in line["last_runs"]][:2] == ["D517-000003", "D517-000002"]
PYTHON

[ "$(get "/?$kinds")" = 200 ] || fail "line page"
grep -qi "^content-security-policy: default-src 'self'" "$work/headers" || fail "no CSP"
grep -q '66.7 %' "$work/body" || fail "the line page's first-pass yield"
grep -q 'href="/unit/D517-000002"' "$work/body" || fail "no link to a unit"
grep -q 'name="include" value="engineering,simulated"' "$work/body" ||
  fail "the period's form drops what else was asked"

run=$("${ctl[@]}" results --serial D517-000001 --format json --database "$db" |
  python3 -c 'import json, sys; print(json.loads(sys.stdin.readline())["run_id"])')
[ "$(get /certificate/"$run".pdf)" = 404 ] || fail "a certificate never issued"
"${ctl[@]}" report "$run" --output "$work/issued.pdf" --database "$db" > /dev/null
[ "$(get /unit/D517-000001)" = 200 ] || fail "unit page"
grep -q "certificate/$run.pdf" "$work/body" || fail "no certificate link"
[ "$(get /certificate/"$run".pdf)" = 200 ] || fail "certificate: $(cat "$work/body")"
if command -v pdftotext > /dev/null; then
  cmp <(pdftotext "$work/issued.pdf" -) <(pdftotext "$work/body" -) || fail "certificate differs"
fi

chart="/chart/DULO-517%20production%20test/transfer.gain?$kinds"
[ "$(get "$chart")" = 200 ] || fail "chart"
grep -q '<svg' "$work/body" || fail "no chart drawn"
[ "$(get "/api$chart")" = 200 ] || fail "chart's JSON"
[ "$(get "/report/lot.pdf?$kinds")" = 200 ] && head -c 4 "$work/body" | grep -q '%PDF' ||
  fail "lot report"

# Refused: too long, too long a period, no date, another method, no page.
[ "$(get "/?since=$(printf 'x%.0s' $(seq 3000))")" = 414 ] || fail "a long address"
[ "$(get "/?since=2020-01-01&until=2026-01-01")" = 400 ] || fail "a period of years"
[ "$(get "/api/line?since=yesterday")" = 400 ] || fail "no date"
[ "$(get / -X POST)" = 405 ] || fail "POST"
[ "$(get /nowhere)" = 404 ] || fail "no such page"

# The store goes away: a page that says so and retries; then it is back.
store_away
[ "$(get "/?$kinds")" = 503 ] || fail "store away: $(cat "$work/body")"
grep -q 'cannot be read now' "$work/body" || fail "the away page"
grep -q 'http-equiv="refresh"' "$work/body" || fail "the away page does not retry"
store_back
[ "$(get "/api/line?$kinds")" = 200 ] || fail "store back: $(cat "$work/body")"
kill -0 "$server" || fail "the dashboard ended"
echo "dashboard end to end: ok"

#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# With a badge list in station.ini, --operator must be a badge or a name on
# it: anything else ends the station at once, before a window or a store,
# so that no unknown name or stray code reaches the records.
# Usage: OperatorOption.sh STATION_SIM PLAN
set -euo pipefail
station=$1 plan=$2
work=$(realpath "$(mktemp -d)")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/dulo517"
printf '[Badges]\nE1001 = Ann Lee\n' > "$XDG_CONFIG_HOME/dulo517/station.ini"

for operator in E9999 'Bo Chen'; do
  status=0
  message=$(timeout 20 "$station" --operator "$operator" --plan "$plan" \
    --database "sqlite:$work/results.sqlite" 2>&1) || status=$?
  if [ "$status" -ne 2 ] || [[ $message != *"--operator $operator is not a badge or a name"* ]]; then
    printf 'FAIL: --operator %s ended with status %s:\n%s\n' "$operator" "$status" "$message" >&2
    exit 1
  fi
  [ ! -e "$work/results.sqlite" ] || { echo "FAIL: a refused operator opened the store" >&2; exit 1; }
done
echo "refused an operator off the badge list"

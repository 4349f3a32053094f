#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with a throwaway PostgreSQL server: a new cluster in a
# temporary folder (initdb refuses root, so as the user nobody when run as
# root), reached on a Unix socket in that folder only, with trust for its own
# superuser dulo517. The command finds it in DULO517_TEST_POSTGRESQL, an
# address of its database postgres. The server is stopped and the folder
# removed whatever the command does. The server does not sync to disk, which
# a throwaway needs not; DULO517_POSTGRESQL_FSYNC=on makes it, for timings.
# Exit status: the command's, or 77 (skipped) when PostgreSQL's server
# programs are not installed; CI sets DULO517_REQUIRE_POSTGRESQL=1, and then
# a missing server fails.
# Usage: with-postgresql.sh COMMAND [ARGUMENTS...]
set -euo pipefail

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  if [ "${DULO517_REQUIRE_POSTGRESQL:-0}" = 1 ]; then
    echo "PostgreSQL's server (package postgresql) is not installed" >&2
    exit 1
  fi
  echo "PostgreSQL's server (package postgresql) is not installed: skipped" >&2
  exit 77
fi

folder=$(mktemp -d /tmp/dulo517-postgresql.XXXXXX)
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody: "$folder"
  as_owner=(runuser -u nobody --)
fi
stop() {
  "${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate stop > /dev/null 2>&1 || true
  rm -rf "$folder"
}
trap stop EXIT

# The server's own files stay in the folder; a tool run from it must be able
# to enter the current folder, so start from the new one.
cd "$folder"
"${as_owner[@]}" "$bin/initdb" -D "$folder/data" -U dulo517 -A trust --no-sync -E UTF8 \
  > "$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
"${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
  -o "-k $folder -c listen_addresses= -c fsync=${DULO517_POSTGRESQL_FSYNC:-off} -c max_connections=60" start > /dev/null ||
  { cat "$folder/server.log" >&2; exit 1; }
cd - > /dev/null

export DULO517_TEST_POSTGRESQL="postgresql://dulo517@/postgres?host=$folder"
status=0
"$@" || status=$?
exit "$status"

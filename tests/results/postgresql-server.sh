# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by a test that with-postgresql.sh runs: `postgresql_server stop`
# stops its throwaway server, `postgresql_server start` starts it again as
# it was, to see what a program does while its server is away. Run as its
# owner, as with-postgresql.sh runs it.
postgresql_server() {
  local folder=${DULO517_TEST_POSTGRESQL#*host=}
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  local as_owner=()
  if [ "$(id -u)" -eq 0 ]; then
    as_owner=(runuser -u "$(stat -c %U "$folder/data")" --)
  fi
  local how=(-m fast)
  if [ "$1" = start ]; then
    how=(-o "-k $folder -c listen_addresses=")
  fi
  "${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w "${how[@]}" "$1" \
    > /dev/null
}

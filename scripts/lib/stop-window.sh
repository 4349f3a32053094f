# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts and tests that stop a window program with a signal.

# Starts a window program in the background, waits up to 30 s until it has
# taken over SIGTERM (which closes its window as File > Exit does), sends it,
# and waits for the program to end. Returns the program's exit status, or 125
# when it ended by itself or never got ready. The command must start the
# program in the same process (a program, or env and a program), so that
# its process is the one watched.
stop_window_when_ready() {
  "$@" 2>/dev/null &
  local pid=$! caught status=0 shell running
  shell=$(readlink -f "$BASH")
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    # Until the background shell has started the program, it is the shell
    # (or env) whose signal mask shows: a shell catches SIGTERM too.
    running=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
    if [ "$running" = "$shell" ] || [[ $running == */env ]]; then
      sleep 0.1
      continue
    fi
    caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null || true)
    # SIGTERM is signal 15, bit 14 of the mask of caught signals.
    if [ -n "$caught" ] && (((16#$caught >> 14) & 1)); then
      kill -TERM "$pid"
      wait "$pid" || status=$?
      return "$status"
    fi
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return 125
}

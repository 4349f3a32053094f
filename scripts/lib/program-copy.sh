# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that watch a running tester. Starts a copy of a built
# program in a folder of its own, so the run stays away from build/bin's
# settings file, and stops it again.

# start_program_copy PROGRAM [ARGUMENTS...]: starts it in the background; sets
# program_pid.
start_program_copy() {
  local build
  build=$(realpath "${BUILD_DIR:-build}")
  program_workdir=$(mktemp -d)
  trap 'rm -rf "$program_workdir"' EXIT
  cp "$build/bin/$1" "$build"/bin/*.so* "$program_workdir"/
  "$program_workdir/$1" "${@:2}" 2>/dev/null &
  program_pid=$!
}

# check_stop_start: checks the tester's Stop/Start box, the sixth stop in its
# tab order, so that every tick measures. Needs the program's X display.
check_stop_start() {
  local window
  window=$(xdotool search --sync --name '^Tester DULO-517$' | head -n 1)
  xdotool windowfocus --sync "$window"
  xdotool key --window "$window" --delay 50 Tab Tab Tab Tab Tab space
}

stop_program_copy() {
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
}

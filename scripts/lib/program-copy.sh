# Sourced by the scripts that watch a running tester. Starts a copy of a built
# program in a folder of its own, so the run stays away from build/bin's
# settings file, and stops it again.

# start_program_copy PROGRAM: starts it in the background; sets program_pid.
start_program_copy() {
  local build
  build=$(realpath "${BUILD_DIR:-build}")
  program_workdir=$(mktemp -d)
  trap 'rm -rf "$program_workdir"' EXIT
  cp "$build/bin/$1" "$build"/bin/*.so "$program_workdir"/
  "$program_workdir/$1" 2>/dev/null &
  program_pid=$!
}

stop_program_copy() {
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
}

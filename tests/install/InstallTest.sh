#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix, moves the installed tree
# elsewhere, and runs the programs there with nothing pointing back at the
# build folder or the prefix.
# Usage: InstallTest.sh CMAKE BUILD_DIR VERSION DRIVER_DIR APPSTREAM_ID
set -euo pipefail
cmake=$1 build=$2 version=$3 driver_dir=$4 appstream_id=$5
work=$(realpath "$(mktemp -d)")
trap 'rm -rf "$work"' EXIT
# Whatever settings the installed programs keep stay in the test's folder.
export XDG_CONFIG_HOME=$work/config
fail() {
  printf 'FAIL: %b\n' "$*" >&2
  exit 1
}

env -u DESTDIR "$cmake" --install "$build" --prefix "$work/prefix" >/dev/null

# The programs, their driver libraries, what loads the port's kernel modules,
# the dashboard's service, launchers, icons, man pages, metadata, licence and the shipped test plans:
# no tests, nothing else.
expected=$(LC_ALL=C sort <<EOF_FILES
bin/dulo517
bin/dulo517-sim
bin/dulo517ctl
bin/dulo517ctl-sim
bin/dulo517-station
bin/dulo517-station-sim
bin/dulo517-dashboard
$driver_dir/libportlib_hardware.so.1
$driver_dir/libportlib_simulated.so.1
lib/modules-load.d/dulo517.conf
lib/systemd/system/dulo517-dashboard.service
share/applications/$appstream_id.desktop
share/applications/$appstream_id.sim.desktop
share/applications/$appstream_id.station.desktop
share/applications/$appstream_id.station-sim.desktop
share/doc/dulo517/LICENSE
share/dulo517/plans/production.toml
share/dulo517/plans/characterisation.toml
share/icons/hicolor/scalable/apps/dulo517.svg
share/icons/hicolor/scalable/apps/dulo517-sim.svg
share/icons/hicolor/scalable/apps/dulo517-station.svg
share/icons/hicolor/scalable/apps/dulo517-station-sim.svg
share/man/man1/dulo517.1.gz
share/man/man1/dulo517-sim.1.gz
share/man/man1/dulo517ctl.1.gz
share/man/man1/dulo517ctl-sim.1.gz
share/man/man1/dulo517-station.1.gz
share/man/man1/dulo517-station-sim.1.gz
share/man/man1/dulo517-dashboard.1.gz
share/metainfo/$appstream_id.metainfo.xml
EOF_FILES
)
actual=$(cd "$work/prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files:\n$actual\nexpected:\n$expected"

# Run paths only relative to the file, without empty entries (the loader
# takes those for the current folder).
for file in bin/dulo517 bin/dulo517-sim bin/dulo517ctl bin/dulo517ctl-sim \
  bin/dulo517-station bin/dulo517-station-sim \
  "$driver_dir"/libportlib_hardware.so.1 \
  "$driver_dir"/libportlib_simulated.so.1; do
  runpath=$(readelf -d "$work/prefix/$file" | sed -n 's/.*Library r[un]*path: \[\(.*\)\]/\1/p')
  [ -n "$runpath" ] || continue
  IFS=: read -ra entries <<<"$runpath:"
  for entry in "${entries[@]}"; do
    case $entry in
      '$ORIGIN' | '$ORIGIN/'*) ;;
      *) fail "$file has run path '$runpath'" ;;
    esac
  done
  [[ $runpath != *::* && $runpath != :* && $runpath != *: ]] ||
    fail "$file has an empty run path entry: '$runpath'"
done

# Away from the prefix, the programs find their libraries in the moved tree.
mv "$work/prefix" "$work/moved"
bin=$work/moved/bin
unset LD_LIBRARY_PATH
for program in dulo517:portlib_hardware dulo517-sim:portlib_simulated \
  dulo517ctl:portlib_hardware dulo517ctl-sim:portlib_simulated \
  dulo517-station:portlib_hardware dulo517-station-sim:portlib_simulated; do
  executable=$bin/${program%%:*} library=lib${program#*:}.so.1
  loaded=$(ldd "$executable" | sed -n "s/^[[:space:]]*$library => \(.*\) (0x.*/\1/p")
  [ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$work/moved/$driver_dir/$library" ] ||
    fail "${program%%:*} does not load $library from the moved tree:\n$(ldd "$executable")"
done

# dulo517's command line needs no display.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
# The version's first line is what scripts read; the licence follows it.
first_line_of() {
  "${no_display[@]}" "$@" | sed -n 1p
}
[ "$(first_line_of "$bin/dulo517" --version)" = "dulo517 $version" ] ||
  fail "dulo517 --version"
"${no_display[@]}" "$bin/dulo517" --help | head -n 1 | grep -qx 'Usage: dulo517 \[options\]' ||
  fail "dulo517 --help"

# dulo517-sim starts, and is still running when stopped. Stopped, it closes
# as File > Exit does and writes its settings: never into its own folder,
# whoever runs it (the tests may run as root, who could), but into the
# user's configuration folder.
source "$(dirname "$0")/../../scripts/lib/stop-window.sh"
status=0
stop_window_when_ready env QT_QPA_PLATFORM=offscreen "$bin/dulo517-sim" || status=$?
[ "$status" -eq 0 ] || fail "dulo517-sim, stopped, ended with status $status"
[ ! -e "$bin/dulo517.ini" ] || fail "the installed dulo517-sim wrote $bin/dulo517.ini"
[ -f "$work/config/dulo517/dulo517.ini" ] ||
  fail "the installed dulo517-sim kept no settings in its user's configuration folder"

[ "$(first_line_of "$bin/dulo517-sim" --version)" = "dulo517-sim $version" ] ||
  fail "dulo517-sim --version"

# The station's command line needs no display either.
for program in dulo517-station dulo517-station-sim; do
  [ "$(first_line_of "$bin/$program" --version)" = "$program $version" ] ||
    fail "$program --version"
done

# The command-line tool runs from the moved tree, on the simulated module.
[ "$("${no_display[@]}" "$bin/dulo517ctl-sim" --address 16 --base 16 status)" = "40" ] ||
  fail "dulo517ctl-sim status"
[ "$(first_line_of "$bin/dulo517ctl" --version)" = "dulo517ctl $version" ] ||
  fail "dulo517ctl --version"
# The shipped plans read as they are installed.
for plan in production characterisation; do
  "${no_display[@]}" "$bin/dulo517ctl-sim" plan check "$work/moved/share/dulo517/plans/$plan.toml" \
    >/dev/null || fail "dulo517ctl-sim plan check $plan.toml"
done

echo "installed tree runs from $work/moved"

#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the command examples of the README and the guides (docs/*.md) as a
# reader would, from a folder laid out like the checkout (build/bin and data),
# on the simulated module, with the user's files out of reach. A fenced block
# whose info string begins with "sh" runs, the blocks of one page one after
# another in one folder, and must end with status 0, or with the status its
# "status=N" names; one marked "skip=REASON" needs what a test cannot have
# (hardware, root, server, display) and is left out. An example that no
# longer runs fails the test, named by its page and line.
# Usage: DocExamplesTest.sh SOURCE_DIR BIN_DIR
set -uo pipefail
source_dir=$1
bin_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
ran=0
skip_reasons=" hardware root server display "

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# One page's examples, in a fresh folder of its own.
run_page() {
  local page=$1 name folder
  name=$(basename "$page" .md)
  folder=$work/$name
  mkdir -p "$folder/build" "$folder/home"
  ln -s "$bin_dir" "$folder/build/bin"
  ln -s "$source_dir/data" "$folder/data"
  local line_number=0 in_block=0 runnable=0 start=0 indent="" expected=0 script=""
  local line info word
  while IFS= read -r line || [ -n "$line" ]; do
    line_number=$((line_number + 1))
    if [ "$in_block" = 0 ]; then
      if [[ $line =~ ^([[:space:]]*)\`\`\`(.*)$ ]]; then
        in_block=1
        indent=${BASH_REMATCH[1]}
        info=${BASH_REMATCH[2]}
        start=$line_number
        script=""
        expected=0
        runnable=0
        read -r -a words <<< "$info"
        if [ "${words[0]:-}" = sh ]; then
          runnable=1
          for word in "${words[@]:1}"; do
            case $word in
              status=*) expected=${word#status=} ;;
              skip=*)
                runnable=0
                if [[ $skip_reasons != *" ${word#skip=} "* ]]; then
                  fail "$page:$start: unknown reason to skip, '${word#skip=}'"
                fi
                ;;
              *) fail "$page:$start: unknown word '$word' after sh" ;;
            esac
          done
        fi
      fi
      continue
    fi
    if [[ $line =~ ^[[:space:]]*\`\`\`[[:space:]]*$ ]]; then
      in_block=0
      if [ "$runnable" = 1 ]; then
        run_block "$page" "$start" "$folder" "$expected" "$script"
      fi
      continue
    fi
    script+="${line#"$indent"}"$'\n'
  done < "$page"
  if [ "$in_block" = 1 ]; then
    fail "$page:$start: the block is never closed"
  fi
}

run_block() {
  local page=$1 start=$2 folder=$3 expected=$4 script=$5 status
  ran=$((ran + 1))
  printf '%s\n' "$script" > "$folder/example.sh"
  (
    cd "$folder" || exit 125
    env -u DISPLAY -u WAYLAND_DISPLAY -u DULO517_DATABASE -u DULO517_PORT \
      HOME="$folder/home" XDG_CONFIG_HOME="$folder/home/config" \
      XDG_DATA_HOME="$folder/home/data" XDG_STATE_HOME="$folder/home/state" \
      QT_QPA_PLATFORM=offscreen \
      timeout 30 bash -e -o pipefail example.sh > "$folder/example.out" 2>&1
  )
  status=$?
  if [ "$status" != "$expected" ]; then
    fail "$page:$start: the example ended with status $status, not $expected:"
    sed 's/^/    /' "$folder/example.out" >&2
  fi
}

for page in "$source_dir/README.md" "$source_dir"/docs/*.md; do
  run_page "$page"
done
# A page whose fences the reading above no longer understands runs nothing.
if [ "$ran" -lt 10 ]; then
  fail "only $ran examples ran"
fi
echo "$ran examples ran, $failures failed"
[ "$failures" = 0 ]

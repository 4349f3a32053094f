#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Each program's --help and its man page list the same long options; for the
# programs with commands, the same commands, and each command's --help and
# its part of the page the same options. Every command takes --help, which
# the page says once for all of them.
# Usage: ManPageOptions.sh BIN_DIR MAN_DIR PROGRAM...
set -euo pipefail
bin=$1 man=$2
shift 2
failed=0

# "  -h, --help  ..." or "  --port <device>  ...": the options' column of a
# help text; wrapped descriptions are indented further. A help may show
# several commands' options (plan's, each action's), so each once.
help_options() {
  sed -n 's/^  \(-[[:alnum:]], \)\{0,1\}--\([[:alnum:]-]*\).*/\2/p' | LC_ALL=C sort -u
}
# A command's first word: the page has one part for "results" and for
# "results show", and one for plan's actions.
help_commands() {
  sed -n '/^Commands:$/,/^$/s/^  \([[:alnum:]-]\{1,\}\).*/\1/p' | LC_ALL=C sort -u
}
help_of() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/$1" "${@:2}" --help
}

# The long options of the terms (a line of options before an indented
# description) in a section (.SH) and subsection (.SS, or none) of a page.
page_options() {
  awk -v section="$2" -v subsection="$3" '
    /^\.SH / { sh = $2; ss = ""; next }
    /^\.SS / { ss = $2; next }
    /^\.RS / && sh == section && ss == subsection && previous ~ /^\\fB-/ {
      line = previous
      while (match(line, /\\fB--[[:alnum:]-]+\\fR/)) {
        print substr(line, RSTART + 5, RLENGTH - 8)
        line = substr(line, RSTART + RLENGTH)
      }
    }
    { previous = $0 }
  ' "$1" | LC_ALL=C sort
}
page_commands() {
  awk '/^\.SH / { sh = $2 } /^\.SS / && sh == "COMMANDS" { print $2 }' "$1" | LC_ALL=C sort
}

compare() {
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n--help:\n%s\nman page:\n%s\n' "$1" "$2" "$3" >&2
    failed=1
  fi
}

for program in "$@"; do
  page=$man/$program.1
  [ -f "$page" ] || { echo "FAIL: no man page $page" >&2; failed=1; continue; }
  help=$(help_of "$program")
  [ -n "$(help_options <<<"$help")" ] || { echo "FAIL: no options in $program --help" >&2; failed=1; }
  compare "$program's options" "$(help_options <<<"$help")" "$(page_options "$page" OPTIONS '')"
  commands=$(help_commands <<<"$help")
  compare "$program's commands" "$commands" "$(page_commands "$page")"
  for command in $commands; do
    compare "$program $command's options" \
      "$(help_of "$program" "$command" | help_options | grep -vx help || true)" \
      "$(page_options "$page" COMMANDS "$command")"
  done
done
exit "$failed"

#!/usr/bin/env bash
# Runs a command on an X display of its own, the size of the one `make test` gives, so that window
# tests that find windows by role can run beside each other:
#   own_display.sh <command> [args...]
# Xvfb picks a free display number itself and says which (-displayfd): two of these started at the
# same moment never race for one. The display ends with the command; the command's status is ours.
set -u

exec {from_xvfb}< <(exec Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null' EXIT
trap 'exit 143' TERM INT HUP
if ! read -r -t 120 -u "$from_xvfb" display || [ -z "$display" ]; then
  echo "FAIL own display: Xvfb did not start" >&2
  exit 1
fi

DISPLAY=":$display" "$@"
status=$?
trap - EXIT
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit "$status"

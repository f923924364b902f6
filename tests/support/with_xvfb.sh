#!/usr/bin/env bash
# with_xvfb.sh SCREEN COMMAND [ARG...]: runs COMMAND under a private X server with one screen of
# SCREEN (for example 1280x800x24) and gives back its exit code. The server picks a free display
# number itself, so any number of tests may start their servers at the same time.
set -u
screen=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
# The server writes the number once it accepts clients.
for _ in $(seq 200); do
    grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
if ! grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; then
    echo "with_xvfb.sh: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    kill "$xvfb" 2>/dev/null
    exit 1
fi
DISPLAY=":$(cat "$dir/display")" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status

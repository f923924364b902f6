#!/usr/bin/env bash
# with_xvfb.sh SCREEN COMMAND [ARG...]: runs COMMAND under a private X server with one screen of
# SCREEN (for example 1280x800x24) and gives back its exit code. Each server takes a display
# number of its own (the server's lock file decides between two that try the same one), so any
# number of tests may start their servers at the same time. The numbers start high: the framework
# opens display 0 when a test has none, and must not find one there.
set -u
screen=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
xvfb=
start=$((400 + RANDOM % 400))
for n in $(seq "$start" 999); do
    [ -e "/tmp/.X$n-lock" ] && continue
    : >"$dir/display"
    Xvfb ":$n" -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
    xvfb=$!
    # The server writes its number once it accepts clients, or ends when the display is taken.
    while kill -0 "$xvfb" 2>/dev/null && ! grep -q '^[0-9]' "$dir/display"; do
        sleep 0.05
    done
    grep -q '^[0-9]' "$dir/display" && break
    wait "$xvfb" 2>/dev/null
    xvfb=
done
if [ -z "$xvfb" ]; then
    echo "with_xvfb.sh: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
DISPLAY=":$(tr -d '\n' <"$dir/display")" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status

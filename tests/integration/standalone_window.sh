#!/usr/bin/env bash
# Starts a standalone program under its own Xvfb display, waits for its window, takes a
# screenshot and ends both by their process ids. With a scheme index and a colour (RRGGBB), the
# program starts with that colour scheme stored and the window must show that background colour.
set -uo pipefail
program=$1 title=$2 shot=$3 scheme=${4:-} background=${5:-}
mkdir -p "$(dirname "$shot")"
tmp=$(mktemp -d)
xvfb_pid= app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

display=
# The displays of its window lane (see tests/CMakeLists.txt).
for n in $(seq 300 350); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x1400x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    sleep 0.5
    if kill -0 "$xvfb_pid" 2>/dev/null; then display=":$n"; break; fi
    xvfb_pid=
done
[ -n "$display" ] || { echo "could not start Xvfb"; exit 1; }
export DISPLAY=$display
# Keep the program's settings away from the user's own.
export HOME="$tmp/home"
mkdir -p "$HOME"
if [ -n "$scheme" ]; then
    mkdir -p "$HOME/.config/Brenwick/Velmora"
    printf '%s' "$scheme" >"$HOME/.config/Brenwick/Velmora/colour-scheme.txt"
fi

"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!

wid=
# A loaded machine can take a while to start the program: wait up to 60 s.
for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1)
    [ -n "$wid" ] && break
    kill -0 "$app_pid" 2>/dev/null || { echo "program exited early"; cat "$tmp/app.log"; exit 1; }
    sleep 0.2
done
[ -n "$wid" ] || { echo "no window titled '$title'"; cat "$tmp/app.log"; exit 1; }
xdotool getwindowgeometry "$wid"
eval "$(xdotool getwindowgeometry --shell "$wid")"
# A window that shows nothing but one colour has not drawn its editor yet; give it time to paint.
colours=0
for _ in $(seq 1 30); do
    sleep 1
    kill -0 "$app_pid" 2>/dev/null || { echo "program died after showing its window"; cat "$tmp/app.log"; exit 1; }
    import -window root "$shot"
    colours=$(convert "$shot" -format '%k' info:)
    [ "$colours" -gt 2 ] && break
done
echo "screenshot $shot has $colours colours"
[ "$colours" -gt 2 ] || { echo "the window drew nothing"; exit 1; }

if [ -n "$background" ]; then
    # Halfway down the editor's left margin, between the window's border and the section frames:
    # only the editor's background is drawn there.
    probe=$(convert "$shot" -format "%[hex:p{$((X + 7)),$((Y + HEIGHT / 2))}]" info:)
    echo "background in the editor's left margin: $probe"
    [ "${probe:0:6}" = "$background" ] || { echo "expected background $background"; exit 1; }
fi

#!/usr/bin/env bash
# Velmora MIDI as a user runs it, under its own Xvfb display and with a home folder whose ~/.vst3
# holds a test instrument with an editor of its own: a click on LOAD... and the instrument's
# menu item must show the instrument's window. Every process it starts is ended by its id.
#   hosted_program.sh PROGRAM INSTRUMENT_BUNDLE SHOT
set -uo pipefail
program=$1 bundle=$(realpath "$2") shot=$3
mkdir -p "$(dirname "$shot")"
source "$(dirname "$0")/standalone_common.sh"

start_private_xvfb 1600x1200

export HOME="$tmp/home"
mkdir -p "$HOME/.vst3"
cp -r "$bundle" "$HOME/.vst3/"
name=$(basename "$bundle" .vst3)

"$program" >"$tmp/app.log" 2>&1 &
pids+=("$!")

wid=$(wait_window '^Velmora MIDI$' "${pids[0]}") || fail "no program window"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$wid")"

# The editor fills the window's width at the canvas's scale (1390 design units wide, 835 high)
# and sits at its bottom, under the window's title bar. LOAD... spans the hosted panel's width
# on the canvas at y 749..775; its right part lies at x 1300 whatever the title's width.
editor_h=$((WIDTH * 835 / 1390))
top=$((Y + HEIGHT - editor_h))
xdotool mousemove $((X + WIDTH * 1300 / 1390)) $((top + editor_h * 762 / 835)) click 1
sleep 1
# The first item under the section header is the only instrument found.
xdotool key Down Return

window=$(wait_window "^$name  -  inside Velmora MIDI\$" "${pids[0]}") ||
    { import -window root "$shot"; fail "no window titled '$name  -  inside Velmora MIDI' (screen in $shot)"; }
sleep 1
import -window root "$shot"
echo "instrument window $window shown; screenshot $shot"

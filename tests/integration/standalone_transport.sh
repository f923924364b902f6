#!/usr/bin/env bash
# Velmora MIDI as a user runs it, under its own Xvfb display and its own JACK server on the dummy
# driver: a click on PLAY starts the internal transport, the status lamp turns lime and the bar
# number moves on between two screenshots. Every process it starts is ended by its id.
#   standalone_transport.sh PROGRAM SHOT_DIR
set -uo pipefail
program=$1 shots=$2
mkdir -p "$shots"
source "$(dirname "$0")/standalone_common.sh"
for tool in Xvfb xdotool jackd jack_wait import convert compare; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done

start_private_xvfb 1600x1200
start_private_jack "velmora-transport-$$"

export HOME="$tmp/home"
mkdir -p "$HOME"
"$program" >"$tmp/app.log" 2>&1 &
pids+=("$!")

wid=$(wait_window '^Velmora MIDI$' "${pids[0]}") || fail "no program window"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$wid")"

# The editor fills the window's width at the canvas's scale (1390 x 835 design units) and sits at
# the window's bottom. PLAY is at (828, 24) 32 x 32; the status display at (590, 24) 230 x 32.
editor_h=$((WIDTH * 835 / 1390))
top=$((Y + HEIGHT - editor_h))
at() { echo $(($1 * WIDTH / 1390)); }
status_crop="$(at 230)x$(at 32)+$((X + $(at 590)))+$((top + $(at 24)))"
pixels_near() { # shot colour: how many pixels of the status display are close to the colour
    convert "$1" -crop "$status_crop" +repage -fuzz 5% -fill black +opaque "$2" -fill white -opaque "$2" \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}
# The status text is always drawn in the screen's lime; the 12-unit lamp beside it takes the
# status colour: dim grey (7c828c) while stopped, lime (b6ff1a) while the internal clock runs.
lamp_area=$(( $(at 12) * $(at 12) * 3 / 4 ))

import -window root "$shots/transport-stopped.png"
grey=$(pixels_near "$shots/transport-stopped.png" '#7c828c')
[ "$grey" -ge $((lamp_area / 2)) ] || fail "no dim lamp before PLAY ($grey grey pixels; see $shots)"
lime_stopped=$(pixels_near "$shots/transport-stopped.png" '#b6ff1a')

xdotool mousemove $((X + $(at 844))) $((top + $(at 40))) click 1
sleep 1.5
import -window root "$shots/transport-playing-1.png"
sleep 2.5 # a bar at 120 beats per minute lasts two seconds
import -window root "$shots/transport-playing-2.png"

lime=$(pixels_near "$shots/transport-playing-1.png" '#b6ff1a')
grey=$(pixels_near "$shots/transport-playing-1.png" '#7c828c')
[ "$grey" -lt $((lamp_area / 8)) ] && [ "$lime" -ge $((lime_stopped + lamp_area / 2)) ] ||
    fail "the status lamp is not lime after PLAY (lime $lime_stopped -> $lime, grey $grey; see $shots)"
convert "$shots/transport-playing-1.png" -crop "$status_crop" +repage "$tmp/status-1.png"
convert "$shots/transport-playing-2.png" -crop "$status_crop" +repage "$tmp/status-2.png"
changed=$(compare -metric AE "$tmp/status-1.png" "$tmp/status-2.png" null: 2>&1)
[ "${changed%% *}" -gt 0 ] || fail "the bar number did not move on (see $shots)"
echo "PLAY lit the lamp ($lime lime pixels) and the status changed in $changed pixels; screenshots in $shots"

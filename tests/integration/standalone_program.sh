#!/usr/bin/env bash
# Runs a standalone program the way a user does, under its own Xvfb display, with its own home
# folder and (unless the scenario says otherwise) its own JACK server on the dummy driver, and
# checks what it leaves in its settings file. Every process it starts is ended by its id.
#   standalone_program.sh PROGRAM TITLE SCENARIO SHOT_DIR
# Scenarios:
#   session   first start centred; Options > "Audio/MIDI Settings..." by keyboard; the dialog
#             lists JACK; switch to ALSA; Escape; move the window; SIGTERM; a second start
#             comes back with the device type, position, size and state (screenshots too)
#   quit-<thing>  SIGTERM, SIGINT and SIGHUP each with <thing> open (dialog, box, chooser):
#             it is dismissed, "filterState" saved, the program ends
#   corrupt   broken stored states and a position near the int limit: defaults, on screen
#   no-jack   no audio server: window, menu and dialog work; quitting saves
#   no-display  no window; SIGTERM saves and quits
#   two       two copies of one edition at once
#   jack-first  a sound card (an ALSA device) and a JACK server: with no stored device the program
#             plays through JACK; a stored ALSA set-up still wins
set -uo pipefail
program=$1 title=$2 scenario=$3 shots=$4
slug=$(echo "$title" | tr 'A-Z ' 'a-z-')
mkdir -p "$shots"
source "$(dirname "$0")/standalone_common.sh"

# The instrument edition's editor is taller than a laptop screen; the screen fits it whole.
screen_w=1800 screen_h=1500 slack=10
start_xvfb() { start_private_xvfb "${screen_w}x${screen_h}"; }

# A server no other test can see; the program opens JACK without starting a server itself.
export JACK_DEFAULT_SERVER="velmora-test-$$"
start_jack() { start_private_jack "$JACK_DEFAULT_SERVER"; }

new_home() { export HOME="$tmp/home-$1"; mkdir -p "$HOME"; }
settings() { echo "$HOME/.config/$title/$title.settings"; }
value_of() { # the value of a simple key in the settings file
    sed -n "s/.*<VALUE name=\"$1\" val=\"\([^\"]*\)\".*/\1/p" "$(settings)"  2>/dev/null
}
device_type() { sed -n 's/.*deviceType="\([^"]*\)".*/\1/p' "$(settings)"; }
write_settings() { # key value pairs
    mkdir -p "$(dirname "$(settings)")"
    { echo '<?xml version="1.0" encoding="UTF-8"?>'; echo '<PROPERTIES>'
      while [ $# -gt 1 ]; do echo "  <VALUE name=\"$1\" val=\"$2\"/>"; shift 2; done
      echo '</PROPERTIES>'; } >"$(settings)"
}

app_pid=
start_app() {
    "$program" >>"$tmp/app-$BASHPID-${#pids[@]}.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
}
# Prints the id of the visible window with exactly that title of the program (the last one started
# unless a process id is given).
program_window() { wait_window "^$1\$" "${2:-$app_pid}"; }
window_gone() { # title: true once no visible window has it
    for _ in $(seq 1 50); do
        [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    return 1
}
# Presses Escape in the window with that title until it closes (a busy machine may take the
# keyboard focus back to it late).
escape_closes() {
    local wid
    for _ in 1 2 3; do
        wid=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        [ -z "$wid" ] && return 0
        xdotool windowfocus "$wid"
        sleep 0.3
        xdotool key Escape
        window_gone "$1" && return 0
    done
    return 1
}
# Waits for the program to end; fails unless it ended by itself with status 0.
wait_end() {
    local pid=${1:-$app_pid}
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; local status=$?; [ $status -eq 0 ] || fail "exit status $status"; return 0; }
        sleep 0.1
    done
    fail "the program did not end within 10 s"
}
geometry() { xdotool getwindowgeometry --shell "$1" | tr '\n' ' '; }
# The "Options" button fires on mouse-down; items are then picked by keyboard.
options_item() { # window, number of Down presses
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + 30)) $((Y + 12)) click 1
    sleep 0.5
    for _ in $(seq 1 "$2"); do xdotool key Down; done
    xdotool key Return
}
shot() { sleep 0.7; import -window root "$shots/$1.png"; }

case "$scenario" in
session)
    start_xvfb; start_jack; new_home a
    start_app
    wid=$(program_window "$title") || fail "no window"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    # The editor settles its size a few pixels after the window has placed itself.
    dx=$((X - (screen_w / 2 - WIDTH / 2))) dy=$((Y - (screen_h / 2 - HEIGHT / 2)))
    [ "${dx#-}" -le $slack ] && [ "${dy#-}" -le $slack ] || fail "first start not centred: $(geometry "$wid")"
    sleep 1; shot "standalone-$slug-window"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove $((X + 30)) $((Y + 12)) click 1
    shot "standalone-$slug-options"
    xdotool key Down Return
    dialog=$(program_window "Audio/MIDI Settings") || fail "no settings dialog"
    shot "standalone-$slug-settings"
    # The device type list: ALSA, then JACK (ticked). Up picks ALSA.
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove $((X + WIDTH * 65 / 100)) $((Y + 27))
    sleep 0.3
    xdotool click 1
    shot "standalone-$slug-device-types"
    xdotool key Up Return
    sleep 0.5
    sleep 0.5
    escape_closes "Audio/MIDI Settings" || fail "Escape left the dialog open"
    # The program writes its settings file a moment after the dialog has gone.
    for _ in $(seq 1 50); do [ "$(device_type 2>/dev/null)" = ALSA ] && break; sleep 0.1; done
    [ "$(device_type 2>/dev/null)" = ALSA ] || fail "closing the dialog did not store the device type: $(device_type)"
    # Halfway to the top left corner: still inside the screen, so a restart keeps it as it is.
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    first_w=$WIDTH first_h=$HEIGHT moved_x=$((X / 2)) moved_y=$((Y / 2))
    xdotool windowmove "$wid" $moved_x $moved_y
    sleep 0.5
    kill -TERM "$app_pid"; wait_end
    [ "$(value_of windowX)" = $moved_x ] && [ "$(value_of windowY)" = $moved_y ] || fail "position not stored"
    state=$(value_of filterState)
    [ -n "$state" ] || fail "no state stored"

    start_app
    wid=$(program_window "$title") || fail "no window after the restart"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    [ "$X,$Y,$WIDTH,$HEIGHT" = "$moved_x,$moved_y,$first_w,$first_h" ] || fail "came back at $X,$Y,$WIDTH,$HEIGHT"
    kill -TERM "$app_pid"; wait_end
    [ "$(device_type)" = ALSA ] || fail "device type lost"
    [ "$(value_of filterState)" = "$state" ] || fail "the state did not come back unchanged"
    echo "session: centred, ALSA kept, back at $moved_x,$moved_y ${first_w}x$first_h"
    ;;
quit-dialog|quit-box|quit-chooser)
    thing=${scenario#quit-}
    start_xvfb; start_jack
    # QUIT_SIGNALS narrows the list when a run is looked into by hand.
    for signal in ${QUIT_SIGNALS:-TERM INT HUP}; do
        new_home "$signal"
        start_app
        wid=$(program_window "$title") || fail "no window"
        case "$thing" in
        dialog) options_item "$wid" 1; open="Audio/MIDI Settings" ;;
        chooser) options_item "$wid" 2; open="Save current state" ;;
        # The maker's site does not resolve here, so the check fails at once with its box. The editor
        # adds its own submenu above the colour schemes.
        box) options_item "$wid" 8; open="Check for updates" ;;
        esac
        program_window "$open" >/dev/null || fail "$open did not open"
        [ "$signal" = TERM ] && shot "standalone-$slug-$thing-open"
        [ -z "$(value_of filterState)" ] || fail "state stored before the quit"
        kill -"$signal" "$app_pid"; wait_end
        [ -n "$(value_of filterState)" ] || fail "SIG$signal with $thing open: no state stored"
        echo "SIG$signal with $thing open: dismissed, saved, ended"
    done
    ;;
corrupt)
    start_xvfb; start_jack
    n=0
    for state in "-1.abc" "2000000000.abc" "garbage" "4.@@@@"; do
        n=$((n + 1)); new_home "c$n"
        write_settings filterState "$state" windowX 2147483000 windowY -2147483000
        start_app
        wid=$(program_window "$title") || fail "no window with filterState '$state'"
        eval "$(xdotool getwindowgeometry --shell "$wid")"
        [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le $((screen_w + slack)) ] &&
            [ $((Y + HEIGHT)) -le $((screen_h + slack)) ] ||
            fail "window off screen: $(geometry "$wid")"
        kill -TERM "$app_pid"; wait_end
        saved=$(value_of filterState)
        [ -n "$saved" ] && [ "$saved" != "$state" ] || fail "no fresh state saved after '$state'"
        echo "filterState '$state': started at $X,$Y, saved a fresh state"
    done
    ;;
no-jack)
    start_xvfb; new_home a
    start_app
    wid=$(program_window "$title") || fail "no window"
    options_item "$wid" 1
    program_window "Audio/MIDI Settings" >/dev/null || fail "no settings dialog"
    shot "standalone-$slug-settings-no-jack"
    escape_closes "Audio/MIDI Settings" || fail "Escape left the dialog open"
    kill -TERM "$app_pid"; wait_end
    [ -n "$(value_of filterState)" ] || fail "no state stored"
    echo "no JACK server: window, menu and dialog worked; state saved"
    ;;
no-display)
    start_jack; new_home a
    unset DISPLAY
    start_app
    sleep 3
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended without a display"
    kill -TERM "$app_pid"; wait_end
    [ -n "$(value_of filterState)" ] || fail "no state stored"
    [ -z "$(value_of windowX)" ] || fail "a window position was stored"
    echo "no display: ran without a window, SIGTERM saved and quit"
    ;;
two)
    start_xvfb; start_jack; new_home a
    start_app; first=$app_pid
    program_window "$title" "$first" >/dev/null || fail "no first window"
    start_app; second=$app_pid
    program_window "$title" "$second" >/dev/null || fail "no second window"
    kill -0 "$first" 2>/dev/null || fail "the first copy ended when the second started"
    kill -TERM "$first" "$second"
    wait_end "$first"; wait_end "$second"
    [ -n "$(value_of filterState)" ] || fail "no state stored"
    echo "two copies ran side by side and both ended"
    ;;
jack-first)
    start_jack
    # What the program's first output port is connected to once it plays through JACK, then how
    # many audio ports the program has there, once that has settled at two (waiting up to 20 s; a
    # count of polls shortens the wait). Its device opens with the input side too for a moment.
    audio_ports() {
        local connected= count= polls=0 end=$((SECONDS + 20))
        while [ $polls -lt ${1:-100} ] && [ $SECONDS -lt $end ]; do
            # A connection is listed indented under its port; the line after an unconnected port
            # is the next port.
            connected=$(jack_tool jack_lsp -c 2>/dev/null | grep -A1 -x "$title:out_1" | tail -n +2 |
                grep '^[[:space:]]' | tr -d ' \t')
            count=$(jack_tool jack_lsp 2>/dev/null | grep -c "^$title:")
            [ -n "$connected" ] && [ "$count" = 2 ] && break
            polls=$((polls + 1))
            sleep 0.2
        done
        echo "$connected"
        echo "$count"
    }
    # A stand-in for a sound card: ALSA's default device takes what it is given and drops it.
    fake_card() { printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"; }
    start_xvfb; new_home window; fake_card
    start_app
    program_window "$title" >/dev/null || fail "no window"
    ports=$(audio_ports)
    echo "$ports" | grep -q "^system:playback_1$" || fail "no stored device: not playing through JACK ($ports)"
    # Two outputs and no inputs, as when JACK is the only device type with devices.
    [ "$(echo "$ports" | tail -n 1)" = 2 ] || fail "not just the two output ports: $(jack_tool jack_lsp | grep "^$title:")"
    kill -TERM "$app_pid"; wait_end
    [ -z "$(device_type)" ] || fail "a device type was stored that the user never chose: $(device_type)"
    echo "no stored device, window: JACK chosen over ALSA's default device"

    new_home headless; fake_card
    unset DISPLAY
    start_app
    ports=$(audio_ports)
    echo "$ports" | grep -q "^system:playback_1$" || fail "no stored device, no display: not playing through JACK ($ports)"
    [ "$(echo "$ports" | tail -n 1)" = 2 ] || fail "not just the two output ports: $(jack_tool jack_lsp | grep "^$title:")"
    kill -TERM "$app_pid"; wait_end
    echo "no stored device, no display: JACK chosen"

    new_home stored; fake_card
    mkdir -p "$(dirname "$(settings)")"
    { echo '<?xml version="1.0" encoding="UTF-8"?>'; echo '<PROPERTIES>'
      echo '  <VALUE name="audioSetup"><DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Default ALSA Output" audioInputDeviceName=""/></VALUE>'
      echo '</PROPERTIES>'; } >"$(settings)"
    start_app
    sleep 3
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended with a stored ALSA set-up"
    [ "$(audio_ports 15 | tail -n 1)" = 0 ] || fail "a stored ALSA set-up lost to JACK"
    kill -TERM "$app_pid"; wait_end
    [ "$(device_type)" = ALSA ] || fail "the stored device type was not kept: $(device_type)"
    echo "stored ALSA set-up kept while JACK runs"
    ;;
*)
    fail "unknown scenario $scenario" ;;
esac

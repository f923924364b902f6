#!/usr/bin/env bash
# A standalone program on a private JACK server under its own Xvfb display, driven through its
# "-midi" client's ports by the tests' JACK MIDI client. Every process it starts is ended by its id.
#   standalone_jack_midi.sh PROGRAM TITLE SCENARIO MIDI_CLIENT STATE_TOOL NOTE_ONS OUT_DIR
# Scenarios:
#   clock        (Velmora MIDI) "Clock" sync from the stored state; two beats of ticks, start,
#                ticks with notes and a mapped controller mixed in, stop: the song's note-ons leave
#                "midi_out" in order and spaced as the song spaces them, stop ends them with CC 123,
#                no incoming note comes out, and the state saved at quit holds the moved parameter
#   sound        (Velmora) "midi_in" and no "midi_out"; silent before the client's start, sounding
#                while its clock runs
#   server-gone  the server is killed while the program runs: it runs on, answers, quits cleanly
set -uo pipefail
program=$1 title=$2 scenario=$3 client=$4 state_tool=$5 note_ons=$6 out=$7
mkdir -p "$out"
source "$(dirname "$0")/standalone_common.sh"
# The tools come with the test set-up (scripts/install-deps.sh): one missing is a broken set-up,
# which a skip would hide.
for tool in Xvfb xdotool jackd jack_wait jack_lsp jack_rec sox; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done

start_private_xvfb 1800x1500
start_private_jack "velmora-midi-test-$$"

export HOME="$tmp/home"
settings_file="$HOME/.config/$title/$title.settings"
mkdir -p "$(dirname "$settings_file")" "$HOME/.config/Brenwick/Velmora"
write_state() { # parameter=value ...
    local state
    state=$("$state_tool" encode "$@") || fail "could not make the state"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' \
        "$state" >"$settings_file"
}

app_pid=
start_program() {
    "$program" >"$tmp/program.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    for _ in $(seq 1 300); do
        jack_tool jack_lsp 2>/dev/null | grep -qx "$title-midi:midi_in" && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended at start"
        sleep 0.2
    done
    fail "no \"$title-midi:midi_in\" port"
}
quit_program() { # SIGTERM, then it must end by itself with status 0
    kill -TERM "$app_pid"
    for _ in $(seq 1 150); do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            wait "$app_pid"
            local status=$?
            [ $status -eq 0 ] || fail "exit status $status"
            return 0
        fi
        sleep 0.1
    done
    fail "the program did not quit"
}
# Waits up to 60 s for the client PID, whose runs take seconds. Once in CI one never ended: when it
# has not, the stacks of the client, the program and the server are kept in the output folder (and
# in a log that a failure shows) and it returns 1.
client_ends() {
    local pid=$1 stacks="$out/$scenario-hung-stacks.txt"
    for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    echo "the client hung; stacks in $stacks"
    write_stacks "$stacks" "$pid" "$app_pid" "$jack_pid"
    cp "$stacks" "$tmp/hung-stacks.log"
    return 1
}
# After a hung run: every process of it ended, a fresh server for the next.
restart_after_hang() {
    kill -KILL "$client_pid" "$app_pid" 2>/dev/null
    end_gently "$jack_pid"
    start_private_jack "velmora-midi-test-$$-$RANDOM"
}
# Cycles the server logged as cut short (a client not finished, an XRun, a process error).
cut_cycles() { grep -c "was not finished\|XRun\|Process error" "$tmp/jack.log"; }
# Event lines for the client: ticks every 1000 frames (120 bpm at 48 kHz) from tick $1 to $2.
ticks() { for t in $(seq "$1" "$2"); do echo "$((t * 1000)) f8"; done; }

case "$scenario" in
clock)
    write_state sync=1
    echo '<QuorinMidiMap><cc param="master" n="20"/></QuorinMidiMap>' >"$HOME/.config/Brenwick/Velmora/midimap.settings"
    # What "master" holds in a state nobody moved it in.
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' \
        "$("$state_tool" encode sync=1)" >"$tmp/default.settings"
    master_before=$("$state_tool" value "$tmp/default.settings" master) || fail "no default master"
    cat >"$tmp/check.py" <<'PY'
import sys
received = []
for line in open(sys.argv[1]):
    if line.startswith('#') or not line.strip():
        continue
    f = line.split()
    received.append((int(f[0]), [int(b, 16) for b in f[1:]]))
song = [tuple(int(x) for x in l.split()) for l in open(sys.argv[2]) if l.strip() and not l.startswith('#')]
stop_frame = 240500
ons = [(t, b[1]) for t, b in received if len(b) == 3 and b[0] & 0xF0 == 0x90 and b[2] > 0 and t < stop_frame + 1024]
assert ons, "no note-ons"
assert all(n not in (1, 2) for _, n in ons), "an incoming note came back out"
# The first stroke sounds "Clock Start Lead" after the first tick, the strokes after it on the tick
# grid: each keeps the song's spacing measured from its own first note.
k = next(i for i, s in enumerate(song) if s[0] - song[0][0] > 10000)
assert len(ons) >= 40, f"only {len(ons)} note-ons while the clock ran"
expected = song[:k] + [s for s in song[k:] if s[0] - song[k][0] <= (ons[-1][0] - ons[k][0]) + 256]
expected = expected[:len(ons)]
assert [n for _, n in ons] == [n for _, n in expected], f"notes {[n for _, n in ons][:12]} not {[n for _, n in expected][:12]}"
def spacing(a, b):
    return max(abs((t - a[0][0]) - (s - b[0][0])) for (t, _), (s, _) in zip(a, b))
worst = max(spacing(ons[:k], expected[:k]), spacing(ons[k:], expected[k:]))
assert worst <= 256, f"spacing off by {worst} frames"
after = [b for t, b in received if t >= stop_frame]
offs = [i for i, b in enumerate(after) if len(b) == 3 and (b[0] & 0xF0 == 0x80 or (b[0] & 0xF0 == 0x90 and b[2] == 0))]
cc123 = [i for i, b in enumerate(after) if len(b) == 3 and b[0] & 0xF0 == 0xB0 and b[1] == 123]
assert offs and cc123, "stop sent no note-offs or no CC 123"
assert max(offs) < min(cc123), "CC 123 came before the note-offs"
assert not any(len(b) == 3 and b[0] & 0xF0 == 0x90 and b[2] > 0 for b in after[max(cc123):]), "notes after stop"
print(f"{len(ons)} note-ons, spacing within {worst} frames; stop: {len(offs)} note-offs then CC 123")
PY
    # Two beats for the follower to lock, start, eight beats with notes and a controller, stop
    # (tick 240), then a beat more.
    { ticks 0 47; echo "47500 fa"; ticks 48 264
      echo "60100 90 01 64"; echo "60200 80 01 00"; echo "90300 b0 14 7f"; echo "120400 91 02 50"
      echo "150000 81 02 00"; echo "240500 fc"; } | sort -n -s -k1,1 >"$tmp/events.txt"
    # One run. A cycle the server cuts short (a busy machine) loses or repeats port data and a
    # block of the song; the server logs such cycles (a client that was not finished, an XRun, a
    # process error). A wrong run with none logged fails; one with cycles cut short is skipped.
    # A wrong run is kept for a look.
    # A hung run is tried once more with a fresh server and program.
    rm -f "$out"/clock-received-wrong.txt "$out/$scenario-hung-stacks.txt"
    for attempt in 1 2; do
        start_program
        # The client ends in failure when it could not send every event in time, which cut cycles
        # also cause (the server's frame clock falls behind): judged as a wrong run below.
        cut_before=$(cut_cycles)
        "$client" --send-to "$title-midi:midi_in" --events "$tmp/events.txt" --record-from "$title-midi:midi_out" \
            --out "$out/clock-received.txt" --seconds 6 >"$tmp/client.log" 2>&1 &
        client_pid=$!
        pids+=("$client_pid")
        client_ends "$client_pid" && break
        [ "$attempt" = 2 ] && fail "the client hung twice"
        restart_after_hang
    done
    client_ok=1
    wait "$client_pid" || client_ok=
    cut=$(( $(cut_cycles) - cut_before + $(grep -c "missed its cycle" "$tmp/client.log") ))
    [ -n "$client_ok" ] || [ "$cut" -gt 0 ] || fail "the client failed"
    passed=
    if [ -n "$client_ok" ] && python3 "$tmp/check.py" "$out/clock-received.txt" "$note_ons"; then
        passed=1
    else
        echo "wrong, with $cut cycles cut short"
        cp "$out/clock-received.txt" "$out/clock-received-wrong.txt"
    fi
    sleep 1
    quit_program
    master_after=$("$state_tool" value "$settings_file" master) || fail "no saved state"
    echo "master $master_before -> $master_after"
    [ -n "$passed" ] || [ "$cut" -gt 0 ] || fail "what left midi_out is wrong"
    # Cycles cut short can lose the controller as well.
    [ -n "$passed" ] || { echo "SKIP: the server cut $cut cycles short"; exit 77; }
    [ "$master_after" != "$master_before" ] || fail "CC 20 did not move \"master\" ($master_after)"
    ;;
sound)
    write_state sync=1
    # Ticks for 3 s, start, ticks for 4 s more; one recording before the start, one while it runs.
    { ticks 0 143; echo "143500 fa"; ticks 144 336; } >"$tmp/events.txt"
    # As with the clock: a busy machine's server cuts cycles short (XRuns) and the client misses
    # cycles, which can keep the start or the sound from the recordings. A wrong run is tried again
    # with a fresh program; a wrong run with nothing cut short fails the test unless a later run is right.
    passed= unexplained=
    for attempt in 1 2 3; do
        cut_before=$(cut_cycles)
        start_program
        jack_tool jack_lsp | grep -qx "$title-midi:midi_out" && fail "the instrument edition has a midi_out port"
        "$client" --send-to "$title-midi:midi_in" --events "$tmp/events.txt" --seconds 7.2 >"$tmp/client.log" 2>&1 &
        client_pid=$!
        pids+=("$client_pid")
        sleep 1.2
        timeout -k 5 30 jack_rec -f "$out/sound-before-start.wav" -d 1.2 -b 24 "$title:out_1" "$title:out_2" >"$tmp/capture1.log" 2>&1 ||
            fail "could not record"
        sleep 2.5
        timeout -k 5 30 jack_rec -f "$out/sound-running.wav" -d 2 -b 24 "$title:out_1" "$title:out_2" >"$tmp/capture2.log" 2>&1 ||
            fail "could not record"
        if ! client_ends "$client_pid"; then
            unexplained=1
            restart_after_hang
            continue
        fi
        client_ok=1
        wait "$client_pid" || client_ok=
        quit_program
        cut=$(( $(cut_cycles) - cut_before + $(grep -c "missed its cycle" "$tmp/client.log") ))
        # A client that could not send every event in time is a wrong run when cycles were cut.
        if [ -z "$client_ok" ]; then
            [ "$cut" -gt 0 ] || fail "the client failed"
            echo "attempt $attempt: the client could not send every event, with $cut cycles cut short or missed"
            continue
        fi
        before=$(sox "$out/sound-before-start.wav" -n stat 2>&1 | sed -n 's/RMS *amplitude: *//p')
        running=$(sox "$out/sound-running.wav" -n stat 2>&1 | sed -n 's/RMS *amplitude: *//p')
        echo "RMS before start $before, while running $running"
        if python3 -c "import sys; sys.exit(0 if float('$before') < 1e-4 and float('$running') > 1e-3 else 1)"; then
            passed=1
            break
        fi
        [ "$cut" -gt 0 ] || unexplained=1
        echo "attempt $attempt: wrong, with $cut cycles cut short or missed"
    done
    [ -n "$passed" ] || [ -z "$unexplained" ] ||
        fail "not silent before the start ($before) or silent while running ($running)"
    [ -n "$passed" ] || { echo "SKIP: the server cut cycles short in every run"; exit 77; }
    ;;
server-gone)
    start_program
    sleep 1
    # SIGTERM: a server ended by SIGKILL keeps its slot in the shared registry (eight at most).
    end_gently "$jack_pid"; jack_pid=
    sleep 2
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended with the server"
    # It answers: the Options menu opens the settings dialog.
    wid=$(xdotool search --all --onlyvisible --pid "$app_pid" --name "^$title\$" | head -n 1)
    [ -n "$wid" ] || fail "no window"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove $((X + 30)) $((Y + 12)) click 1; sleep 0.5; xdotool key Down Return
    for _ in $(seq 1 50); do
        xdotool search --onlyvisible --name "^Audio/MIDI Settings\$" >/dev/null 2>&1 && break
        sleep 0.2
    done
    xdotool search --onlyvisible --name "^Audio/MIDI Settings\$" >/dev/null 2>&1 || fail "the window does not answer"
    import -window root "$out/server-gone-${title// /-}.png" 2>/dev/null
    xdotool key Escape
    quit_program
    ;;
*) fail "unknown scenario $scenario" ;;
esac
echo "PASS: $title $scenario"

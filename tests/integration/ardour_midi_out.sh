#!/usr/bin/env bash
# Velmora MIDI in a real host: Ardour renders a session whose MIDI track runs Velmora MIDI and,
# after it, a test instrument that logs the MIDI it receives. Velmora MIDI follows Ardour's
# transport, and the notes that reach the instrument must be the starting song's, each within
# one audio block of where the song puts it after the transport starts, and each exactly once.
# Arguments: Velmora MIDI.vst3, the logging test instrument's .vst3, the expected note-ons.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
velmora=$(cd "$1" && pwd)
fixture=$(cd "$2" && pwd)
expected=$3
source "$here/ardour_common.sh"
ardour_prepare "$velmora" "$fixture"

timeout -k 5 60 ardour7-lua "$here/ardour_session.lua" "$tmp/session" "$tmp/vst3" "$(basename "$velmora" .vst3)" \
    "$(basename "$fixture" .vst3)" > "$tmp/lua.log" 2>&1 < /dev/null || { cat "$tmp/lua.log"; echo "ardour7-lua failed"; exit 1; }
# Eight seconds (16 beats at the session's 120 bpm) of session range, in Ardour's superclock.
sed -i 's|<Locations/>|<Locations><Location id="90001" name="session" start="a0" end="a2257920000" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>|' \
    "$tmp/session/velmora.ardour"
grep -q 'IsSessionRange' "$tmp/session/velmora.ardour" || { echo "could not set the session range"; exit 1; }

VELMORA_FIXTURE_MIDI_LOG="$tmp/midi.log" VELMORA_FIXTURE_TRANSPORT_LOG="$tmp/transport.log" \
    ardour_export "$tmp/session" velmora 60 "$tmp/midi.log" "$tmp/transport.log"
[ -s "$tmp/midi.log" ] || { cat "$tmp/export.log"; echo "the test instrument received no MIDI"; exit 1; }
# What Ardour's play head said around its start: sample, block length, playing, quarter notes.
echo "transport as the host reported it:"
awk '$4 == 1 && !seen { seen = NR } { line[NR] = $0 } END { for (i = seen - 2; i < seen + 6; ++i) if (i in line) print "  " line[i] }' \
    "$tmp/transport.log"

# Every expected note-on must arrive, and every note-on that arrives must be expected, both
# within one block (1024 samples) of the song's own timing counted from the first note; each
# expected note-on is matched by one note-on only, so a note sent twice fails.
awk -v block=1024 -v range=360000 '
    FNR == NR { if ($1 !~ /^#/ && $1 < range) { want[++n] = $1; wantNote[n] = sprintf("%02x", $2) } next }
    $3 ~ /^9/ && $5 != "00" {
        p = $2; note = $4
        if (first == "") first = p
        got[++m] = p - first; gotNote[m] = note
    }
    function near(a, b) { return a - b <= block && b - a <= block }
    END {
        bad = 0
        for (i = 1; i <= n; ++i) {
            found = 0
            for (j = 1; j <= m && !found; ++j) found = gotNote[j] == wantNote[i] && near(got[j], want[i])
            if (!found) { print "missing note " wantNote[i] " at " want[i]; ++bad }
        }
        for (j = 1; j <= m; ++j) {
            if (got[j] >= range) continue
            found = 0
            for (i = 1; i <= n && !found; ++i)
                if (!used[i] && gotNote[j] == wantNote[i] && near(got[j], want[i])) { used[i] = 1; found = 1 }
            if (found) continue
            twice = 0
            for (i = 1; i <= n && !twice; ++i) twice = gotNote[j] == wantNote[i] && near(got[j], want[i])
            print (twice ? "doubled note " : "unexpected note ") gotNote[j] " at " got[j]; ++bad
        }
        printf "%d expected note-ons, %d received\n", n, m
        exit bad > 0
    }' "$expected" "$tmp/midi.log" || { head -40 "$tmp/midi.log"; exit 1; }
echo "Ardour played Velmora MIDI into the test instrument"

#!/usr/bin/env bash
# Velmora in a real host: Ardour renders a session whose MIDI track runs Velmora with its engine
# switched to "FM" from Lua. Velmora follows Ardour's transport and plays its starting song on its
# own strings; the export must sound, and its first chord must ring at the song's pitches.
# Arguments: Velmora.vst3, the expected note-ons (sample, note) of the starting song.
set -euo pipefail
velmora=$(cd "$1" && pwd)
expected=$2
source "$(dirname "$0")/ardour_common.sh"
ardour_prepare "$velmora"

name=$(basename "$velmora" .vst3)
cat > "$tmp/make.lua" << LUA
ARDOUR.config():set_plugin_path_vst3("$tmp/vst3")
local session = create_session("$tmp/session", "velmora", 48000)
assert(session, "could not create the session")
local tracks = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, ARDOUR.PluginInfo(), nil, nil, 1, "strings",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local proc = ARDOUR.LuaAPI.new_plugin(session, "$name", ARDOUR.PluginType.VST3, "")
assert(not proc:isnil(), "Ardour does not know the plug-in $name")
tracks:front():add_processor_by_index(proc, 0, nil, true)
-- Control parameters are numbered among themselves; "Engine" is a two-item choice whose first
-- item is "FM", the lowest value of its range.
local plugin = proc:to_insert():plugin(0)
local control, found = 0, false
for raw = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_control(raw) then
        local _, refs = plugin:get_parameter_descriptor(raw, ARDOUR.ParameterDescriptor())
        local descriptor = refs[2]
        if descriptor.label == "Engine" then
            assert(ARDOUR.LuaAPI.set_processor_param(proc, control, descriptor.lower))
            print("engine set to " .. ARDOUR.LuaAPI.get_processor_param(proc, control, true))
            found = true
            break
        end
        control = control + 1
    end
end
assert(found, "the plug-in has no Engine parameter")
session:save_state("", false, false, false, false, false)
close_session()
LUA
timeout -k 5 60 ardour7-lua "$tmp/make.lua" > "$tmp/lua.log" 2>&1 < /dev/null || { cat "$tmp/lua.log"; echo "ardour7-lua failed"; exit 1; }
grep 'engine set to' "$tmp/lua.log"
# Four seconds (8 beats at the session's 120 bpm) of session range, in Ardour's superclock.
sed -i 's|<Locations/>|<Locations><Location id="90001" name="session" start="a0" end="a1128960000" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>|' \
    "$tmp/session/velmora.ardour"
grep -q 'IsSessionRange' "$tmp/session/velmora.ardour" || { echo "could not set the session range"; exit 1; }

ardour_export "$tmp/session" velmora 60

# The first chord is the note-ons before the second stroke; from the first sound on, each of its
# notes must stand in the spectrum as a peak within 10 cents of its equal-tempered pitch.
python3 - "$tmp/out.wav" "$expected" << 'PY'
import array, cmath, math, struct, sys
data = open(sys.argv[1], 'rb').read()
pos, rate, channels, samples = 12, 0, 0, None
while pos + 8 <= len(data):
    kind, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
    if kind == b'fmt ':
        channels, rate = struct.unpack('<HI', data[pos + 10:pos + 16])
    if kind == b'data':
        samples = array.array('f', data[pos + 8:pos + 8 + size - size % 4])
    pos += 8 + size + size % 2
assert samples is not None and channels > 0, 'the export has no audio'
mono = [sum(samples[i:i + channels]) / channels for i in range(0, len(samples) - channels + 1, channels)]
peak = max((abs(x) for x in mono), default=0.0)
print('exported %d frames at %d Hz, peak %.3f' % (len(mono), rate, peak))
if not all(math.isfinite(x) for x in mono) or peak < 0.01:
    sys.exit('the export is silent or not finite')

rows = [line.split() for line in open(sys.argv[2]) if line.strip() and not line.startswith('#')]
times = [int(r[0]) for r in rows]
second = next(t for t in times if t > times[0] + 4800)
chord = sorted({int(r[1]) for r in rows if int(r[0]) < second})
start = next(i for i, x in enumerate(mono) if abs(x) > 0.01 * peak)
# Skip the pick's attack; stop before the next stroke.
length = min(second - 4800, int(0.4 * rate))
window = mono[start + 2400:start + 2400 + length]
hann = [0.5 - 0.5 * math.cos(2 * math.pi * i / (len(window) - 1)) for i in range(len(window))]
frame = [x * w for x, w in zip(window, hann)]

def magnitude(f):
    step = cmath.exp(-2j * math.pi * f / rate)
    z, acc = 1 + 0j, 0j
    for x in frame:
        acc += x * z
        z *= step
    return abs(acc)

bad = 0
for note in chord:
    f0 = 440.0 * 2 ** ((note - 69) / 12)
    cents = list(range(-45, 46, 3))
    mags = [magnitude(f0 * 2 ** (c / 1200)) for c in cents]
    best = max(range(len(cents)), key=lambda i: mags[i])
    edge = max(mags[0], mags[-1])
    print('note %d (%.2f Hz): peak at %+d cents, %.1f dB above the edges' %
          (note, f0, cents[best], 20 * math.log10(mags[best] / max(edge, 1e-12))))
    if abs(cents[best]) > 10 or mags[best] < 2 * edge:
        bad += 1
sys.exit('the first chord is out of tune' if bad else 0)
PY
echo "Ardour played Velmora on its FM engine"

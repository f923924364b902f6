#!/usr/bin/env bash
# Ardour as a real host of Velmora MIDI with a test instrument hosted inside it: a session whose
# Velmora MIDI comes from a saved state (hosting the instrument) is exported offline; Velmora MIDI
# must play its song into the hosted instrument and pass the instrument's audio to Ardour.
#   ardour_hosted.sh <Velmora MIDI.vst3> <instrument.vst3> <velmora_make_hosted_state>
set -euo pipefail
velmora=$(cd "$1" && pwd)
instrument=$(cd "$2" && pwd)
make_state=$3
source "$(dirname "$0")/ardour_common.sh"
ardour_prepare "$velmora" "$instrument"

"$make_state" "$instrument" ardour "$tmp/state.vstpreset"

cat >"$tmp/make.lua" <<LUA
ARDOUR.config():set_plugin_path_vst3("$tmp/vst3")
local s = create_session("$tmp/session", "session", 48000)
assert(s)
local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
    ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, ARDOUR.PluginInfo(), nil, nil, 1, "Velmora",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "Velmora MIDI", ARDOUR.PluginType.VST3, "")
assert(not plugin:isnil(), "Velmora MIDI not found")
tracks:front():add_processor_by_index(plugin, 0, nil, true)
Session:save_state("", false, false, false, false, false)
close_session()
LUA
timeout 60 ardour7-lua "$tmp/make.lua" >"$tmp/lua.log" 2>&1 || { cat "$tmp/lua.log"; exit 1; }

# Velmora MIDI's state becomes the saved one. The session range is twenty seconds long: the hosted
# instrument is restored asynchronously, and the export runs many times faster than real time.
python3 - "$tmp/session/session.ardour" "$tmp/state.vstpreset" <<'PY'
import base64, re, sys
path, preset = sys.argv[1], sys.argv[2]
xml = open(path).read()
chunk = base64.b64encode(open(preset, 'rb').read()).decode()
xml, n = re.subn(r'(<Processor[^>]*name="Velmora MIDI".*?<chunk>).*?(</chunk>)',
                 lambda m: m.group(1) + chunk + m.group(2), xml, count=1, flags=re.S)
assert n == 1, "no Velmora MIDI chunk in the session"
seconds = 20 * 282240000
location = ('<Locations><Location id="90001" name="session" start="a0" end="a%d" flags="IsSessionRange" '
            'locked="0" timestamp="0" cue="0"/></Locations>' % seconds)
xml, n = re.subn(r'<Locations/>|<Locations>.*?</Locations>', location, xml, count=1, flags=re.S)
assert n == 1, "no Locations in the session"
open(path, 'w').write(xml)
PY

VELMORA_FIXTURE_MIDI_LOG="$tmp/midi.log" ardour_export "$tmp/session" session 90 "$tmp/midi.log"

notes=$(grep -cE '^ardour [0-9]+ 9[0-9a-f] [0-9a-f]{2} (0[1-9a-f]|[1-7][0-9a-f])$' "$tmp/midi.log" 2>/dev/null || true)
# The export is 32-bit float WAV: the largest magnitude of its data chunk.
peak=$(python3 - "$tmp/out.wav" <<'PY'
import array, struct, sys
data = open(sys.argv[1], 'rb').read()
pos = 12
while pos + 8 <= len(data):
    kind, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
    if kind == b'data':
        samples = array.array('f', data[pos + 8:pos + 8 + size - size % 4])
        print(max((abs(x) for x in samples), default=0.0))
        break
    pos += 8 + size + size % 2
PY
)
echo "hosted instrument received ${notes:-0} note-ons; exported peak ${peak:-none}"
[ "${notes:-0}" -gt 0 ] || { echo "the hosted instrument received no notes"; head -20 "$tmp/midi.log" 2>/dev/null; exit 1; }
awk -v p="${peak:-0}" 'BEGIN { exit !(p > 0.1) }' || { echo "the export is silent"; exit 1; }
echo "Ardour rendered Velmora MIDI's hosted instrument"

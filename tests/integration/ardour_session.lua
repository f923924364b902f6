-- Makes an Ardour session with one MIDI track whose chain is the plug-in under test followed by
-- the test instrument that logs the MIDI it receives, and saves it.
-- Arguments: session folder, VST3 folder, first plug-in name, second plug-in name.
local dir, vst3, first, second = arg[1], arg[2], arg[3], arg[4]
ARDOUR.config():set_plugin_path_vst3(vst3)
local session = create_session(dir, "velmora", 48000)
assert(session, "could not create the session")
local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local audio = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
local tracks = session:new_midi_track(midi, audio, true, ARDOUR.PluginInfo(), nil, nil, 1, "midi",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front()
for index, name in ipairs({ first, second }) do
    local plugin = ARDOUR.LuaAPI.new_plugin(session, name, ARDOUR.PluginType.VST3, "")
    assert(not plugin:isnil(), "Ardour does not know the plug-in " .. name)
    track:add_processor_by_index(plugin, index - 1, nil, true)
end
session:save_state("", false, false, false, false, false)
close_session()

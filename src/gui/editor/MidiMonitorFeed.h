#pragma once

class MidiMonitor;
class VelmoraProcessor;

// Points the monitor's four callbacks at the processor's published per-string MIDI output, read
// without locks: note (negative when none), velocity, channel, and seconds since the string's
// last note-on. A string outside 0..5 reads -1, 0, 0 and an age of -1 (no flash). The processor
// must outlive the monitor's use of the callbacks.
void connectMidiMonitor (MidiMonitor& monitor, const VelmoraProcessor& processor);

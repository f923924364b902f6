#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The MIDI edition's "MIDI OUT" screen: one row per string, highest on top, with the note the
// string sends, its channel and velocity; a row flashes for a second after its note starts. It
// holds no data: the editor's callbacks read the processor, and the editor's timer repaints it.
class MidiMonitor : public juce::Component
{
public:
    static constexpr int kStrings = 6;

    MidiMonitor() = default;

    void paint (juce::Graphics& g) override;

    // "C4" for 60, "C-1" for 0; empty for a number outside 0..127.
    static juce::String noteName (int note);
    // 1 just as a note starts, falling to 0 a second later; 0 for an age outside 0..1.
    static float flashOf (float ageSeconds);

    std::function<int (int string)> noteOf;       // negative when the string holds no note
    std::function<int (int string)> velocityOf;   // 0..127
    std::function<int (int string)> channelOf;    // 1..16
    std::function<float (int string)> ageOf;      // seconds since the string's last note-on
};

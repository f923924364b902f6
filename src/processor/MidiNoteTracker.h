#pragma once

#include "processor/NoteEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace velmora
{
// The MIDI output settings of one block, as raw parameter values.
struct MidiOutputSettings
{
    float mode = 0.0f;    // `midi_mode`: 0 one channel, 1 per string, 2 MPE
    float channel = 1.0f; // `midi_channel`
    int hostMode = 0;     // 1 ("One per string") forces per-string channels from 1..11
    float octave = 0.0f;
    float transpose = 0.0f;
    float velocityCurve = 0.0f; // -100..100
    float ring = 0.0f;          // index of "Ring", "1/16", "1/8", "1/4", "1/2", "1 bar"
    float bendRange = 48.0f;    // semitones
    float life = 100.0f;        // percent
};

// Six control changes on one channel at sample 0 that set a registered parameter and then
// deselect it again.
void sendRpn (juce::MidiBuffer& out, int channel, int parameterNumber, int value);

// Turns a block's note events into MIDI: one note per string at a time, on one channel, on a
// channel per string or as MPE. Tracks what sounds, releases notes after the ring time, sets up
// the receivers' bend range, and in the channel modes moves each note with a slow drift, a
// vibrato and CC 74. Audio thread (and preparation) only; all state is fixed-size.
class MidiNoteTracker
{
public:
    static constexpr int numStrings = 6;

    // Preparation: notes that sounded become note-offs owed to the next block, and the next
    // block sets the channels up again.
    void reset (double newSampleRate);

    // The whole output of one block of numSamples samples.
    void processBlock (const NoteEventList& events, int numSamples, double samplesPerBeat, bool justStopped,
                       const MidiOutputSettings& settings, juce::MidiBuffer& out);

    // The caller makes sure the string sounds.
    void noteOff (int string, int sampleOffset, juce::MidiBuffer& out);
    void allNotesOff (int sampleOffset, juce::MidiBuffer& out);
    // Lets the ring times run over the sample span from..to.
    void advance (int from, int to, juce::MidiBuffer& out);

    bool isSounding (int string) const { return note[string] >= 0; }

    double sampleRate = 48000.0;
    std::int32_t note[numStrings] = {-1, -1, -1, -1, -1, -1};
    std::int32_t channel[numStrings]{};
    std::int32_t lastBend[numStrings] = {-1, -1, -1, -1, -1, -1};
    std::int32_t lastCc74[numStrings] = {-1, -1, -1, -1, -1, -1};
    double ringLeft[numStrings] = {-1, -1, -1, -1, -1, -1};
    double age[numStrings]{};
    float noteLife[numStrings]{};
    float vibratoPhase[numStrings]{};
    float vibratoDepth[numStrings]{};
    float drift[numStrings]{};
    float driftTarget[numStrings]{};
    float pressure[numStrings]{};
    float pressureTarget[numStrings]{};
    std::int32_t mode = -1;
    std::int32_t baseChannel = -1;
    std::int32_t countdown = 0;
    std::int32_t pendingNote[numStrings] = {-1, -1, -1, -1, -1, -1};
    std::int32_t pendingChannel[numStrings] = {-1, -1, -1, -1, -1, -1};
    bool prepared = false;
    float bendRange = -1.0f;
    std::uint32_t random = 315857;

private:
    float nextRandom();
    void expression (int numSamples, juce::MidiBuffer& out);

    int order[NoteEventList::capacity]{};
};
} // namespace velmora

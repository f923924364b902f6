/*
 * Converts each block's note events into raw MIDI bytes in a juce::MidiBuffer, keeping per-string
 * state so each string carries at most one note. processBlock works in a fixed order: it flushes
 * note-offs owed from reset, re-sends the channel setup when mode, channel or bend range changed,
 * sorts the events by offset, and walks them while advance releases notes whose ring time ran out
 * in between. In the channel modes, expression then adds drift, vibrato and CC 74 once per block.
 * reset must run before the first block.
 */
#include "processor/MidiNoteTracker.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
constexpr int bendCentre = 8192;
// Ring lengths in beats, indexed by the rounded ring setting 0..5; index 0 means no timed release.
constexpr float ringBeats[] = {0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
constexpr double twoPi = 6.283185307179586;

int channelNibble (int channel)
{
    // Channels 1..16 map to the nibble 0..15; anything outside is pinned, so channel 0 gives
    // nibble 0 like channel 1.
    return std::clamp (channel - 1, 0, 15);
}

void addMessage (juce::MidiBuffer& out, int status, int data1, int data2, int channel, int sampleOffset)
{
    // Data bytes keep only their low seven bits, so no data byte can look like a status byte.
    const std::uint8_t bytes[3] = {(std::uint8_t) (status | channelNibble (channel)), (std::uint8_t) (data1 & 0x7F),
                                   (std::uint8_t) (data2 & 0x7F)};
    out.addEvent (bytes, 3, sampleOffset);
}

void addController (juce::MidiBuffer& out, int channel, int controller, int value, int sampleOffset)
{
    addMessage (out, 0xB0, controller, value, channel, sampleOffset);
}

void addBend (juce::MidiBuffer& out, int channel, int bend, int sampleOffset)
{
    // A 14-bit bend goes out as its low seven bits, then its high seven; 8192 becomes 0 and 64.
    addMessage (out, 0xE0, bend & 127, (bend >> 7) & 127, channel, sampleOffset);
}

int roundedClamp (float value, int low, int high)
{
    // Settings arrive as floats; rounding before clamping makes 1.6 select 2.
    return std::clamp ((int)std::lroundf (value), low, high);
}
} // namespace

void sendRpn (juce::MidiBuffer& out, int channel, int parameterNumber, int value)
{
    // Selects the registered parameter through CC 101 and 100 and writes the value through CC 6,
    // with CC 38 as zero. Selecting 127/127 afterwards makes later data-entry messages change
    // nothing. Parameter 0 is the pitch-bend sensitivity in semitones.
    addController (out, channel, 101, parameterNumber >> 7, 0);
    addController (out, channel, 100, parameterNumber & 127, 0);
    addController (out, channel, 6, value & 127, 0);
    addController (out, channel, 38, 0, 0);
    addController (out, channel, 101, 127, 0);
    addController (out, channel, 100, 127, 0);
}

void MidiNoteTracker::reset (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (int s = 0; s < numStrings; ++s)
    {
        // The first reset finds nothing prepared. Later resets turn sounding notes into note-offs
        // owed to the next block, kept with their old channel.
        if (prepared && note[s] >= 0)
        {
            pendingNote[s] = note[s];
            pendingChannel[s] = channel[s];
        }
        note[s] = -1;
        channel[s] = 0;
        ringLeft[s] = -1.0;
        noteLife[s] = 0.0f;
        lastBend[s] = -1;
        lastCc74[s] = -1;
        vibratoPhase[s] = 0.0f;
        vibratoDepth[s] = 0.0f;
        drift[s] = 0.0f;
        driftTarget[s] = 0.0f;
        pressure[s] = 0.0f;
        pressureTarget[s] = 0.0f;
    }
    // These impossible values make the next processBlock see a change and send the setup again.
    // countdown 0 draws new expression targets at once.
    mode = -1;
    baseChannel = -1;
    bendRange = -1.0f;
    countdown = 0;
    prepared = true;
}

void MidiNoteTracker::noteOff (int string, int sampleOffset, juce::MidiBuffer& out)
{
    addMessage (out, 0x80, note[string], 0, channel[string], sampleOffset);
    // Only the channel modes move the bend, so only they recentre it, and only when the last sent
    // value differs.
    if (mode != 0 && lastBend[string] != bendCentre)
    {
        addBend (out, channel[string], bendCentre, sampleOffset);
        lastBend[string] = bendCentre;
    }
    note[string] = -1;
    ringLeft[string] = -1.0;
}

void MidiNoteTracker::allNotesOff (int sampleOffset, juce::MidiBuffer& out)
{
    for (int s = 0; s < numStrings; ++s)
        if (isSounding (s))
            noteOff (s, sampleOffset, out);
}

void MidiNoteTracker::advance (int from, int to, juce::MidiBuffer& out)
{
    if (from >= to)
        return;
    const double span = to - from;
    for (int s = 0; s < numStrings; ++s)
    {
        if (!isSounding (s) || ringLeft[s] < 0.0)
            continue;
        // The release lands where the ring ends. For example, from 100 to 612 with 300 left sends
        // the note-off at 400; otherwise the span is subtracted.
        if (ringLeft[s] < span)
            noteOff (s, from + (int)ringLeft[s], out);
        else
            ringLeft[s] -= span;
    }
}

float MidiNoteTracker::nextRandom()
{
    random = random * 1664525u + 1013904223u;
    return (float)((random >> 8) * (1.0 / 16777216.0)) * 2.0f - 1.0f;
}

void MidiNoteTracker::processBlock (const NoteEventList& events, int numSamples, double samplesPerBeat,
                                    bool justStopped, const MidiOutputSettings& settings, juce::MidiBuffer& out)
{
    if (numSamples < 1)
        return;

    // Host mode 1 forces per-string channels. MPE always uses base 2, so its member channels are
    // 2..7.
    const bool perStringHost = settings.hostMode == 1;
    const int m = perStringHost ? 1 : roundedClamp (settings.mode, 0, 2);
    int b = 2;
    if (m != 2)
        b = roundedClamp (settings.channel, 1, 16);
    // Per-string channels run from b to b+5, so b at most 11 keeps all six within 16.
    if (m == 1 && perStringHost)
        b = std::min (b, 11);
    // In mode 1 with base 14, strings 2 to 5 all clamp onto channel 16.
    const auto stringChannel = [m, b] (int s) { return m == 0 ? b : std::clamp (b + s, 1, 16); };

    for (int s = 0; s < numStrings; ++s)
    {
        if (pendingNote[s] >= 0)
        {
            addMessage (out, 0x80, pendingNote[s], 0, pendingChannel[s], 0);
            pendingNote[s] = -1;
        }
    }

    const float range = std::clamp (settings.bendRange, 1.0f, 96.0f);
    // A change first releases every note with the old mode and channels, then stores and sends the
    // new setup.
    if (m != mode || b != baseChannel || std::abs (range - bendRange) > 0.01f)
    {
        allNotesOff (0, out);
        if (m == 2)
            sendRpn (out, 1, 6, 6); // the MPE configuration message: a zone of six member channels
        if (m != 0)
            for (int s = 0; s < numStrings; ++s)
                sendRpn (out, stringChannel (s), 0, (int)std::lroundf (range));
        mode = m;
        baseChannel = b;
        bendRange = range;
    }

    // On stop, CC 123 (all notes off) also goes to every channel in use, beyond the tracked notes.
    if (justStopped)
    {
        allNotesOff (0, out);
        if (m == 0)
            addController (out, b, 123, 0, 0);
        else
            for (int s = 0; s < numStrings; ++s)
                addController (out, stringChannel (s), 123, 0, 0);
    }

    // A stable insertion sort by offset; the list is generated in musical, not sample, order.
    const int count = std::clamp ((int)events.count, 0, NoteEventList::capacity);
    // Equal offsets stop the shift, so this is stable: offsets 100, 0, 100 give order 1, 0, 2.
    for (int i = 0; i < count; ++i)
    {
        int j = i;
        while (j > 0 && events.events[(size_t)order[j - 1]].offset > events.events[(size_t)i].offset)
        {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = i;
    }

    const int noteShift = roundedClamp (settings.transpose, -12, 12) + 12 * roundedClamp (settings.octave, -3, 3);
    const float curve = std::clamp (settings.velocityCurve * 0.01f, -1.0f, 1.0f);
    // The velocity curve is v raised to 2^(-1.5 curve). At curve +100 the exponent is about 0.354,
    // so v 0.5 gives 99 instead of the linear 64.
    const float velocityExponent = std::exp2 (-1.5f * curve);
    const float lifeScale = std::max (0.0f, settings.life * 0.01f);
    const double ringTime = ringBeats[roundedClamp (settings.ring, 0, 5)];
    // 120 ms in samples, 5760 at 48 kHz.
    const double chordChangeHold = 0.12 * sampleRate;

    int c = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& e = events.events[(size_t)order[i]];
        const int u = std::clamp ((int)e.offset, 0, numSamples - 1);
        // Ring releases due before this event go out before it.
        advance (c, u, out);
        c = u;

        if (e.type == NoteEvent::chokeAll)
        {
            allNotesOff (u, out);
        }
        else if (e.type == NoteEvent::chordChange)
        {
            // A string that started less than 120 ms ago keeps ringing into the new chord.
            for (int s = 0; s < numStrings; ++s)
                if (isSounding (s) && age[s] + u > chordChangeHold)
                    noteOff (s, u, out);
        }
        else if (e.type == NoteEvent::pluck && e.string < numStrings)
        {
            const int s = e.string;
            // The old note ends even when the shifted new note is out of range and skipped.
            if (isSounding (s))
                noteOff (s, u, out);
            const int k = e.note + noteShift;
            if (k < 0 || k > 127)
                continue;
            const float v = std::clamp (e.velocity, 0.0f, 1.0f);
            // Velocity is never below 1, since a note-on with velocity 0 counts as a note-off.
            const int velocity = std::clamp ((int)std::lroundf (127.0f * std::pow (v, velocityExponent)), 1, 127);
            const int ch = stringChannel (s);
            if (m != 0)
            {
                addBend (out, ch, bendCentre, u);
                lastBend[s] = bendCentre;
            }
            addMessage (out, 0x90, k, velocity, ch, u);
            note[s] = k;
            channel[s] = ch;
            // Starting at -u and gaining numSamples at block end, age plus a later offset gives
            // the samples since this note-on.
            age[s] = -u;
            noteLife[s] = lifeScale * e.life;
            vibratoDepth[s] = 0.0f;
            // Ring time in samples: 0.5 beats at 24000 samples per beat gives 12000.
            ringLeft[s] = ringTime > 0.0 ? samplesPerBeat * ringTime : -1.0;
        }
    }

    // Lets releases due after the last event still go out in this block.
    advance (c, numSamples, out);
    for (int s = 0; s < numStrings; ++s)
        age[s] += numSamples;

    if (m != 0)
        expression (numSamples, out);
}

void MidiNoteTracker::expression (int numSamples, juce::MidiBuffer& out)
{
    const float w = (float)(numSamples / sampleRate);

    countdown -= numSamples;
    if (countdown < 1)
    {
        // Each string gets new drift and pressure targets every 0.8 s.
        countdown = (std::int32_t) (0.8 * sampleRate);
        for (int s = 0; s < numStrings; ++s)
        {
            driftTarget[s] = nextRandom();
            pressureTarget[s] = nextRandom();
        }
    }

    // A smoother with a 0.5 s time constant.
    const float g = 1.0f - std::exp (-2.0f * w);
    // For 512 samples at 48 kHz, w is about 0.0107 and g about 0.021 of the remaining distance per
    // block.
    for (int s = 0; s < numStrings; ++s)
    {
        drift[s] += (driftTarget[s] - drift[s]) * g;
        pressure[s] += (pressureTarget[s] - pressure[s]) * g;
    }

    const int at = numSamples / 2;
    for (int s = 0; s < numStrings; ++s)
    {
        if (!isSounding (s) || noteLife[s] <= 0.0f)
            continue;
        // Vibrato runs at 4.6 Hz plus 0.18 Hz per string, with the phase kept in 0..1. Its depth
        // reaches full 0.5 s after the note-on.
        const float phase = vibratoPhase[s] + w * (4.6f + 0.18f * (float)s);
        vibratoPhase[s] = phase - std::floor (phase);
        vibratoDepth[s] = std::min (vibratoDepth[s] + 2.0f * w, 1.0f);

        const float cents =
            (3.0f * drift[s] + 7.0f * vibratoDepth[s] * (float)std::sin (twoPi * vibratoPhase[s])) * noteLife[s];
        // With a 48-semitone range, 10 cents gives 10/4800*8192, about 17, so a bend of 8209.
        const int bend = std::clamp ((int)std::lroundf (cents / (100.0f * bendRange) * 8192.0f) + bendCentre, 0, 16383);
        // Changes under two steps are skipped, so an almost still note does not send a bend every
        // block.
        if (std::abs (bend - lastBend[s]) >= 2)
        {
            addBend (out, channel[s], bend, at);
            lastBend[s] = bend;
        }

        // CC 74 rests at 64 and moves up to 40 either way with pressure times life.
        const int cc = std::clamp ((int)std::lroundf (40.0f * noteLife[s] * pressure[s]) + 64, 0, 127);
        if (cc != lastCc74[s])
        {
            addController (out, channel[s], 74, cc, at);
            lastCc74[s] = cc;
        }
    }
}
} // namespace velmora

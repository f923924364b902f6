/*
 * Tests MidiNoteTracker, which turns a block's NoteEventList into MIDI messages in a
 * juce::MidiBuffer as set by MidiOutputSettings. The tracker keeps per-string state across calls:
 * sounding notes, last bend, base channel and whether its set-up was sent. Most tests therefore
 * run several blocks through one Tracker and compare the exact message list. Mode 0 uses one
 * channel, mode 1 per-string channels and mode 2 MPE. Changing settings, stopping or preparing
 * again makes the tracker release notes or resend its set-up.
 */
#include "processor/MidiNoteTracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace midiNoteTrackerTest
{
namespace
{
using velmora::MidiNoteTracker;
using velmora::MidiOutputSettings;
using velmora::NoteEvent;
using velmora::NoteEventList;

struct Message
{
    int at;
    std::vector<int> bytes;
    // Defaulted equality lets whole message lists be compared; the operator<< below prints bytes
    // in hex on failure.
    bool operator== (const Message&) const = default;
};

std::ostream& operator<< (std::ostream& os, const Message& m)
{
    os << "@" << m.at << " [";
    for (auto b : m.bytes)
        os << " " << std::hex << b << std::dec;
    return os << " ]";
}

std::vector<Message> messagesOf (const juce::MidiBuffer& buffer)
{
    std::vector<Message> result;
    for (const auto m : buffer)
        result.push_back ({m.samplePosition, std::vector<int> (m.data, m.data + m.numBytes)});
    return result;
}

Message noteOn (int at, int channel, int note, int velocity)
{
    // Channels are 1-based here, so the status nibble is channel - 1.
    return {at, {0x90 + channel - 1, note, velocity}};
}

Message noteOff (int at, int channel, int note)
{
    // Note-offs are expected as 0x80 with velocity 0, not as note-ons of velocity 0.
    return {at, {0x80 + channel - 1, note, 0}};
}

Message cc (int at, int channel, int controller, int value)
{
    return {at, {0xB0 + channel - 1, controller, value}};
}

Message bend (int at, int channel, int value)
{
    // The 14-bit bend value is split into low then high 7 bits; 8192 is the centre.
    return {at, {0xE0 + channel - 1, value & 127, (value >> 7) & 127}};
}

std::vector<Message> rpn (int channel, int number, int value)
{
    // A registered parameter set-up: CC 101 and 100 select the number, CC 6 and 38 give the value,
    // and 127/127 deselect it. Number 0 is the pitch bend range in semitones; number 6 with value
    // 6 is the MPE zone configuration for six member channels.
    return {cc (0, channel, 101, number >> 7), cc (0, channel, 100, number & 127),
            cc (0, channel, 6, value),         cc (0, channel, 38, 0),
            cc (0, channel, 101, 127),         cc (0, channel, 100, 127)};
}

void append (std::vector<Message>& to, const std::vector<Message>& more)
{
    to.insert (to.end(), more.begin(), more.end());
}

NoteEvent pluck (int offset, int string, int note, float velocity = 1.0f, float life = 0.0f)
{
    NoteEvent e;
    e.offset = offset;
    e.type = NoteEvent::pluck;
    e.string = (std::uint8_t)string;
    e.note = (std::uint8_t)note;
    e.velocity = velocity;
    e.life = life;
    return e;
}

NoteEvent mark (int offset, NoteEvent::Type type)
{
    NoteEvent e;
    e.offset = offset;
    e.type = type;
    return e;
}

NoteEventList listOf (std::initializer_list<NoteEvent> events)
{
    NoteEventList list;
    for (const auto& e : events)
        list.add (e);
    return list;
}

// Six strings of an open E major chord, strummed down 100 samples apart.
NoteEventList strum (float life = 0.0f)
{
    const int notes[] = {40, 47, 52, 56, 59, 64};
    NoteEventList list;
    for (int s = 0; s < 6; ++s)
        list.add (pluck (10 + 100 * s, s, notes[s], 1.0f, life));
    return list;
}

constexpr double samplesPerBeat = 24000.0; // 120 bpm at 48 kHz

struct Tracker
{
    MidiNoteTracker tracker;
    MidiOutputSettings settings;

    // Every Tracker starts prepared at 48 kHz, matching samplesPerBeat.
    Tracker() { tracker.reset (48000.0); }

    std::vector<Message> run (const NoteEventList& events, int n = 1024, bool justStopped = false)
    {
        juce::MidiBuffer out;
        tracker.processBlock (events, n, samplesPerBeat, justStopped, settings, out);
        return messagesOf (out);
    }
};

TEST (MidiNoteTracker, OneChannelSendsPlainNotesOnTheChosenChannel)
{
    Tracker t;
    // Channel 3.0 puts every note on status 0x92, and velocity 1.0 maps to 127.
    t.settings.channel = 3.0f;
    const auto first = t.run (strum (1.0f));
    const std::vector<Message> expected = {noteOn (10, 3, 40, 127),  noteOn (110, 3, 47, 127),
                                           noteOn (210, 3, 52, 127), noteOn (310, 3, 56, 127),
                                           noteOn (410, 3, 59, 127), noteOn (510, 3, 64, 127)};
    EXPECT_EQ (first, expected);
    // No expression in this mode, however long the notes ring.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE (t.run ({}).empty());
}

TEST (MidiNoteTracker, PerStringSetsTheBendRangeOfEveryStringChannelFirst)
{
    Tracker t;
    t.settings.mode = 1.0f;
    t.settings.life = 0.0f;
    std::vector<Message> expected;
    // Per-string mode first sets a 48-semitone bend range on channels 1 to 6. Each string then
    // gets a centred bend just before its note-on, on channel string + 1.
    for (int ch = 1; ch <= 6; ++ch)
        append (expected, rpn (ch, 0, 48));
    const int notes[] = {40, 47, 52, 56, 59, 64};
    for (int s = 0; s < 6; ++s)
        append (expected, {bend (10 + 100 * s, s + 1, 8192), noteOn (10 + 100 * s, s + 1, notes[s], 127)});
    EXPECT_EQ (t.run (strum (1.0f)), expected);
    // With no life left there is nothing more to say while the notes ring.
    EXPECT_TRUE (t.run ({}).empty());
}

TEST (MidiNoteTracker, MpeSendsTheZoneConfigurationThenTheBendRanges)
{
    Tracker t;
    t.settings.mode = 2.0f;
    t.settings.channel = 9.0f; // MPE ignores the channel: members are 2..7
    t.settings.bendRange = 24.0f;
    t.settings.life = 0.0f;
    // The zone configuration goes to channel 1, then every member gets the 24-semitone range.
    // String 2 plays on member channel 2 + 2 = 4.
    std::vector<Message> expected = rpn (1, 6, 6);
    for (int ch = 2; ch <= 7; ++ch)
        append (expected, rpn (ch, 0, 24));
    append (expected, {bend (5, 4, 8192), noteOn (5, 4, 55, 127)});
    EXPECT_EQ (t.run (listOf ({pluck (5, 2, 55)})), expected);
}

TEST (MidiNoteTracker, OnePerStringHostingClampsTheBaseChannelToEleven)
{
    Tracker t;
    t.settings.mode = 0.0f; // hosting one instrument per string forces per-string channels
    t.settings.hostMode = 1;
    // A base of 14 would run the six strings past channel 16, so the base drops to 11 and the
    // strings use 11 to 16.
    t.settings.channel = 14.0f;
    t.settings.life = 0.0f;
    const auto out = t.run (strum());
    std::vector<int> noteOnChannels;
    for (const auto& m : out)
        if ((m.bytes[0] & 0xF0) == 0x90)
            noteOnChannels.push_back ((m.bytes[0] & 0x0F) + 1);
    EXPECT_EQ (noteOnChannels, (std::vector<int>{11, 12, 13, 14, 15, 16}));
    EXPECT_EQ (t.tracker.baseChannel, 11);
}

TEST (MidiNoteTracker, ExpressionMovesBendAndCc74FromTheSeededGenerator)
{
    // The first block draws the targets from the fixed seed; after 0.1 s the smoothers, the
    // vibrato phase (4.6 Hz, 4.78 Hz) and depth give these values (computed from the formulas).
    Tracker t;
    t.settings.mode = 2.0f;
    t.settings.bendRange = 1.0f;
    std::vector<Message> expected = rpn (1, 6, 6);
    for (int ch = 2; ch <= 7; ++ch)
        append (expected, rpn (ch, 0, 1));
    append (expected, {bend (0, 2, 8192), noteOn (0, 2, 40, 127), bend (0, 3, 8192), noteOn (0, 3, 45, 127)});
    // The expression messages land at sample 2400, the middle of the 4800-sample block, after the
    // set-up sent at 0.
    append (expected, {bend (2400, 2, 8234), cc (2400, 2, 74, 67), bend (2400, 3, 8227), cc (2400, 3, 74, 65)});
    EXPECT_EQ (t.run (listOf ({pluck (0, 0, 40, 1.0f, 1.0f), pluck (0, 1, 45, 1.0f, 1.0f)}), 4800), expected);
}

TEST (MidiNoteTracker, ExpressionStaysWithinItsDepthAndFollowsLife)
{
    Tracker t;
    t.settings.mode = 1.0f;
    t.settings.bendRange = 1.0f;
    t.settings.life = 200.0f;
    t.run (listOf ({pluck (0, 0, 40, 1.0f, 0.5f)}), 512);
    int bends = 0, pressures = 0;
    for (int block = 0; block < 400; ++block)
    {
        for (const auto& m : t.run ({}, 512))
        {
            // Each 512-sample block sends its expression at its midpoint, 256.
            ASSERT_EQ (m.at, 256);
            ASSERT_EQ (m.bytes[0] & 0x0F, 0); // only the sounding string's channel moves
            if ((m.bytes[0] & 0xF0) == 0xE0)
            {
                ++bends;
                const int value = m.bytes[1] + 128 * m.bytes[2];
                EXPECT_LE (std::abs (value - 8192), 820); // ±10 cents at full life, 1 semitone range
            }
            else
            {
                ASSERT_EQ (m.bytes[1], 74);
                ++pressures;
                // CC 74 must stay within 24..104.
                EXPECT_GE (m.bytes[2], 24);
                EXPECT_LE (m.bytes[2], 104);
            }
        }
    }
    // Enough messages over the 400 blocks to show that the expression really moves.
    EXPECT_GT (bends, 50);
    EXPECT_GT (pressures, 10);
}

TEST (MidiNoteTracker, RingTimeReleasesAcrossBlockBoundaries)
{
    // "1/16" at 120 bpm and 48 kHz: 6000 samples after the note-on, whatever the blocks are.
    for (int blockSize : {64, 512, 1000, 4096})
    {
        Tracker t;
        // ring 1.0 is the "1/16" choice. A quarter of a 24000-sample beat is 6000 samples, so a
        // note-on at 37 must end at 6037.
        t.settings.ring = 1.0f;
        int noteOnAt = -1, noteOffAt = -1;
        for (int start = 0; start < 20000; start += blockSize)
        {
            const auto events = start == 0 ? listOf ({pluck (37, 3, 55)}) : NoteEventList{};
            for (const auto& m : t.run (events, blockSize))
            {
                if ((m.bytes[0] & 0xF0) == 0x90)
                    noteOnAt = start + m.at;
                if ((m.bytes[0] & 0xF0) == 0x80)
                    noteOffAt = start + m.at;
            }
        }
        EXPECT_EQ (noteOnAt, 37) << blockSize;
        EXPECT_EQ (noteOffAt, 6037) << blockSize;
    }
}

TEST (MidiNoteTracker, VelocityCurve)
{
    struct Case
    {
        float velocity, curve;
        int expected;
    };
    // Velocity 0.5 on a flat curve gives 64; a curve of +100 raises it to 99 and -100 lowers it to
    // 18. Velocity 0 still gives 1, velocity 2.0 caps at 127, and a curve of 400 acts like 100.
    const Case cases[] = {{0.5f, 0.0f, 64},     {0.5f, 100.0f, 99}, {0.5f, -100.0f, 18}, {0.0f, 0.0f, 1},
                          {1.0f, -100.0f, 127}, {2.0f, 0.0f, 127},  {0.5f, 400.0f, 99}}; // the curve is clamped to ±100
    for (const auto& c : cases)
    {
        Tracker t;
        t.settings.velocityCurve = c.curve;
        const auto out = t.run (listOf ({pluck (0, 0, 40, c.velocity)}));
        ASSERT_EQ (out.size(), 1u);
        EXPECT_EQ (out[0].bytes[2], c.expected) << c.velocity << " " << c.curve;
    }
}

TEST (MidiNoteTracker, ChordChangeReleasesOnlyNotesOlderThan120Ms)
{
    for (const auto& [delayMs, released] : {std::pair{50, false}, std::pair{200, true}})
    {
        Tracker t;
        // Each 480-sample block is 10 ms, so the chord change arrives delayMs after the pluck. At
        // 50 ms the note is too young to release; at 200 ms it is old enough.
        const int n = 480; // 10 ms blocks
        t.run (listOf ({pluck (0, 2, 50)}), n);
        for (int ms = 10; ms < delayMs; ms += 10)
            t.run ({}, n);
        const auto out = t.run (listOf ({mark (0, NoteEvent::chordChange)}), n);
        EXPECT_EQ (out.empty(), !released) << delayMs;
        EXPECT_EQ (t.tracker.isSounding (2), !released) << delayMs;
    }
}

TEST (MidiNoteTracker, StopReleasesEveryStringThenSendsAllNotesOff)
{
    Tracker t;
    t.settings.mode = 1.0f;
    t.settings.bendRange = 1.0f;
    // Strings 0 and 1 carry expression, so their bends move; string 2 stays centred.
    t.run (listOf ({pluck (0, 0, 40, 1.0f, 1.0f), pluck (0, 1, 45, 1.0f, 1.0f), pluck (0, 2, 50, 1.0f, 0.0f)}), 4800);
    // Checks that both expressive strings moved off centre before the stop.
    ASSERT_NE (t.tracker.lastBend[0], 8192);
    ASSERT_NE (t.tracker.lastBend[1], 8192);
    ASSERT_EQ (t.tracker.lastBend[2], 8192);

    // On stop each sounding string gets its note-off, then a centring bend only where the bend had
    // moved, and finally CC 123 on all six channels.
    std::vector<Message> expected = {noteOff (0, 1, 40), bend (0, 1, 8192), noteOff (0, 2, 45), bend (0, 2, 8192),
                                     noteOff (0, 3, 50)};
    for (int ch = 1; ch <= 6; ++ch)
        expected.push_back (cc (0, ch, 123, 0));
    EXPECT_EQ (t.run ({}, 512, true), expected);
}

TEST (MidiNoteTracker, StopInOneChannelModeSendsAllNotesOffOnThatChannelOnly)
{
    Tracker t;
    t.settings.channel = 10.0f;
    t.run (listOf ({pluck (0, 1, 45)}));
    // In one-channel mode a stop releases the note and sends CC 123 on channel 10 only.
    EXPECT_EQ (t.run ({}, 512, true), (std::vector<Message>{noteOff (0, 10, 45), cc (0, 10, 123, 0)}));
}

TEST (MidiNoteTracker, TransposedNotesOutsideTheMidiRangeAreDroppedAfterReleasingTheString)
{
    Tracker t;
    // Transpose 12 plus octave 3 (36 semitones) adds 48 in total.
    t.settings.transpose = 12.0f;
    t.settings.octave = 3.0f;
    t.run (listOf ({pluck (0, 5, 64)})); // 64 + 48 = 112 still plays
    // The new note would be 100 + 48 = 148, past 127, so string 5 is released at 20 and no note-on
    // follows.
    EXPECT_EQ (t.run (listOf ({pluck (20, 5, 100)})), (std::vector<Message>{noteOff (20, 1, 112)}));
    EXPECT_FALSE (t.tracker.isSounding (5));
}

TEST (MidiNoteTracker, SortsEventsByOffsetAndClampsThemIntoTheBlock)
{
    Tracker t;
    // -50 clamps to 0 and 5000 to the block's last sample, 511; the two notes at 300 keep their
    // listed order.
    const auto out =
        t.run (listOf ({pluck (300, 1, 45), pluck (-50, 0, 40), pluck (5000, 2, 50), pluck (300, 3, 55)}), 512);
    EXPECT_EQ (out, (std::vector<Message>{noteOn (0, 1, 40, 127), noteOn (300, 1, 45, 127), noteOn (300, 1, 55, 127),
                                          noteOn (511, 1, 50, 127)}));
}

TEST (MidiNoteTracker, ChokeReleasesEveryStringAndAReplayedStringIsReleasedFirst)
{
    Tracker t;
    t.run (listOf ({pluck (0, 0, 40), pluck (0, 1, 45)}));
    // Replaying string 0 first releases its old note 40. chokeAll then releases both strings in
    // string order, and pickNoise adds no message.
    EXPECT_EQ (
        t.run (listOf ({pluck (10, 0, 43), mark (20, NoteEvent::chokeAll), mark (20, NoteEvent::pickNoise)})),
        (std::vector<Message>{noteOff (10, 1, 40), noteOn (10, 1, 43, 127), noteOff (20, 1, 43), noteOff (20, 1, 45)}));
}

TEST (MidiNoteTracker, ChangingTheModeReleasesEverythingBeforeTheNewSetUp)
{
    Tracker t;
    t.run (listOf ({pluck (0, 0, 40)}));
    // Switching to per-string mode releases the held note before sending the bend-range set-up.
    t.settings.mode = 1.0f;
    t.settings.life = 0.0f;
    std::vector<Message> expected = {noteOff (0, 1, 40)};
    for (int ch = 1; ch <= 6; ++ch)
        append (expected, rpn (ch, 0, 48));
    EXPECT_EQ (t.run ({}), expected);
    // A new bend range is set up again, too.
    t.settings.bendRange = 2.0f;
    expected.clear();
    for (int ch = 1; ch <= 6; ++ch)
        append (expected, rpn (ch, 0, 2));
    EXPECT_EQ (t.run ({}), expected);
}

TEST (MidiNoteTracker, PreparingAgainOwesTheSoundingNotesANoteOff)
{
    MidiNoteTracker tracker;
    MidiOutputSettings settings;
    settings.channel = 4.0f;
    tracker.reset (44100.0); // the first preparation owes nothing
    juce::MidiBuffer out;
    tracker.processBlock (listOf ({pluck (0, 3, 55)}), 256, samplesPerBeat, false, settings, out);

    // Preparing again at a new rate clears the sounding flag but keeps the owed note-off. It is
    // sent at sample 0 of the next block, and only once.
    tracker.reset (96000.0);
    EXPECT_FALSE (tracker.isSounding (3));
    out.clear();
    tracker.processBlock ({}, 256, samplesPerBeat, false, settings, out);
    EXPECT_EQ (messagesOf (out), (std::vector<Message>{noteOff (0, 4, 55)}));
    out.clear();
    tracker.processBlock ({}, 256, samplesPerBeat, false, settings, out);
    EXPECT_TRUE (out.isEmpty());
}
} // namespace
} // namespace midiNoteTrackerTest

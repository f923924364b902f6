/*
 * Checks two helpers that feed instrument effects from the song. chordTonesAt fills six per-string
 * MIDI notes from the chord of the block under a beat position. pickOnsets picks pluck onsets from
 * one block's note events. The caller owns the last kept onset and passes it back into pickOnsets,
 * so the gap rule spans block boundaries.
 */
#include "processor/InstrumentFxInputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace velmora
{
namespace
{
// Every tone left at -1 shows that chordTonesAt wrote nothing.
constexpr std::array<float, 6> kUnset{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};

// Blocks of 4, 2 and 6 beats, so the song loops after 12 beats; block b mutes its lowest string
// with fret -1.
Stream threeBlocks()
{
    Stream s;
    Block a, b, c;
    a.beats = 4.0f;
    a.chord.frets = {0, 3, 2, 0, 1, 0};
    b.beats = 2.0f;
    b.chord.frets = {-1, 0, 2, 2, 2, 0};
    c.beats = 6.0f;
    c.chord.frets = {3, 2, 0, 0, 0, 3};
    s.insertBlock (0, a);
    s.insertBlock (1, b);
    s.insertBlock (2, c);
    return s;
}

NoteEvent pluck (int offset, int string = 0)
{
    NoteEvent e;
    e.offset = offset;
    e.type = NoteEvent::pluck;
    e.string = (std::uint8_t)string;
    return e;
}
} // namespace

TEST (InstrumentFxInputsTest, ChordTonesComeFromTheBlockUnderThePlayHead)
{
    const auto stream = threeBlocks();
    struct Case
    {
        double beat;
        int transpose;
        std::array<float, 6> tones;
    };
    // Each tone is the open-string note (40, 45, 50, 55, 59, 64) plus its fret: block a's
    // {0,3,2,0,1,0} gives 40, 48, 52, 55, 60, 64. Beat 4.0 already belongs to block b. Transpose 2
    // lifts every sounding tone but keeps a muted string at -1.
    const Case cases[] = {
        {0.0, 0, {40, 48, 52, 55, 60, 64}},
        {3.99, 0, {40, 48, 52, 55, 60, 64}},
        {4.0, 0, {-1, 45, 52, 57, 61, 64}},
        {5.5, 2, {-1, 47, 54, 59, 63, 66}},
        {6.0, 0, {43, 47, 50, 55, 59, 67}},
        {12.0 + 4.5, 0, {-1, 45, 52, 57, 61, 64}}, // the song loops after 12 beats
        {-1.0, 0, {43, 47, 50, 55, 59, 67}},       // before the start: the end of the loop
    };
    for (const auto& c : cases)
    {
        auto tones = kUnset;
        chordTonesAt (stream, c.beat, c.transpose, tones);
        EXPECT_EQ (tones, c.tones) << c.beat;
    }

    // An empty stream leaves the array untouched.
    auto tones = kUnset;
    chordTonesAt (Stream{}, 1.0, 0, tones);
    EXPECT_EQ (tones, kUnset);
}

TEST (InstrumentFxInputsTest, OnsetsKeepAGapAndFollowTheOrderTheySound)
{
    constexpr std::int64_t gap = 1200; // 25 ms at 48 kHz
    struct Case
    {
        std::vector<int> offsets;
        std::vector<int> expected;
    };
    // Events are taken in offset order, and one counts only if it lies at least gap samples after
    // the last kept onset. In the last case 100 stays, 1000 is only 900 after it and drops, 2000
    // stays, 3000 drops and 5000 stays.
    const Case cases[] = {
        {{0, 960}, {0}},             // 20 ms apart: one
        {{0, 1440}, {0, 1440}},      // 30 ms apart: two
        {{1440, 0}, {0, 1440}},      // listed late but sounding first
        {{2000, 100, 1000, 5000, 3000}, {100, 2000, 5000}},
    };
    for (const auto& c : cases)
    {
        std::vector<NoteEvent> events;
        for (int o : c.offsets)
            events.push_back (pluck (o));
        std::int64_t last = -1000000; // the first onset ever always counts
        BlockOnsets out;
        pickOnsets (events.data(), (int)events.size(), 0, gap, last, out);
        EXPECT_EQ (std::vector<int> (out.offsets.begin(), out.offsets.begin() + out.count), c.expected);
        // With a block start of 0, the final kept onset's position equals its offset.
        EXPECT_EQ (last, c.expected.back());
    }

    // The gap reaches back into the previous block; other event types are not onsets.
    std::int64_t last = 48000 - 100;
    std::vector<NoteEvent> events{pluck (500), pluck (1200), pluck (3000)};
    events[2].type = NoteEvent::chokeAll;
    BlockOnsets out;
    // The block starts at 48000, so the pluck at 500 lies 600 samples after the earlier onset and
    // drops. The pluck at 1200 lies 1300 after and counts, and the chokeAll event is ignored.
    pickOnsets (events.data(), 3, 48000, gap, last, out);
    ASSERT_EQ (out.count, 1);
    EXPECT_EQ (out.offsets[0], 1200);
}

TEST (InstrumentFxInputsTest, AShuffledListGivesTheSortedResultAndAtMostSixteen)
{
    std::vector<NoteEvent> events;
    // Plucks 1300 samples apart each clear the 1200 gap, so only the cap of sixteen limits the
    // count. The first sixteen in time order stay, ending at 15 * 1300.
    for (int i = 0; i < 40; ++i)
        events.push_back (pluck (i * 1300, i % 6));
    auto shuffled = events;
    std::shuffle (shuffled.begin(), shuffled.end(), std::mt19937 (3));
    BlockOnsets sorted, fromShuffled;
    std::int64_t lastSorted = -1000000, lastShuffled = -1000000;
    pickOnsets (events.data(), (int)events.size(), 0, 1200, lastSorted, sorted);
    pickOnsets (shuffled.data(), (int)shuffled.size(), 0, 1200, lastShuffled, fromShuffled);
    EXPECT_EQ (sorted.count, 16);
    EXPECT_EQ (sorted.offsets, fromShuffled.offsets);
    EXPECT_EQ (sorted.offsets[15], 15 * 1300);
}
} // namespace velmora

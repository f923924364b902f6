/*
 * Tests for EventScheduler, which turns a Stream of chord blocks into a NoteEventList for a
 * half-open window of beats at a given samples-per-beat. The helpers build a stream from
 * whole-cell blocks, run one window and copy the list into a vector, then convert beats to offsets
 * the way the scheduler is expected to, by flooring from the window start. The tests cover the
 * hash and random formulas, empty and hostile input, looping, window edges, and strum timing and
 * loudness. They also cover rolls, the list cap, emitFrom and playedUntil, tempo changes between
 * windows, and running without allocating. Every expected offset rests on one beat being 24000
 * samples.
 */
#include "processor/EventScheduler.h"

#include "SchedulerTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>
#include <vector>

namespace velmora
{
namespace eventSchedulerTest
{
namespace
{
// 120 bpm at 48 kHz: 24000 samples per beat, 0.002 beats per millisecond.
constexpr double samplesPerBeat = 24000.0;
// Passed so the scheduler can turn millisecond spreads and delays into samples; at 24000 samples
// per beat, one beat is 500 ms.
constexpr double sampleRate = 48000.0;
// Converts milliseconds to beats in the expectations, e.g. a 100 ms spread is 0.2 beats, or 4800
// samples.
constexpr double beatsPerMs = 0.002;

using Frets = std::array<std::int8_t, numStrings>;
// Fret per string, low string first; -1 leaves a string unplayed, as the single-string test shows
// with five of them.
constexpr Frets eMajor{0, 2, 2, 1, 0, 0};
constexpr Frets cMajor{-1, 3, 2, 0, 1, 0};

// Every cell of the block gets the same value; fields not set here, such as beats, div, life and
// choke, keep Block's defaults.
Block strumBlock (std::uint8_t stype, float spread, float human, std::uint8_t cell, Frets frets = eMajor)
{
    Block block;
    block.chord.frets = frets;
    block.stype = stype;
    block.spread = spread;
    block.human = human;
    block.cells.fill (cell);
    return block;
}

// Blocks are appended in order at the current count; the loop flag is stored as 1 or 0.
Stream streamOf (std::initializer_list<Block> blocks, bool loop = true)
{
    Stream stream;
    for (const auto& block : blocks)
        stream.insertBlock (stream.count, block);
    stream.loop = loop ? 1 : 0;
    return stream;
}

// emitFrom and playedUntil default to -1, which the tests that omit them treat as off.
std::vector<NoteEvent> schedule (const Stream& stream, double start, double end, float swing = 0.0f,
                                 const RollSettings* roll = nullptr, double emitFrom = -1.0, double playedUntil = -1.0)
{
    NoteEventList list;
    // The window length in samples truncates the beat span, e.g. 0.25 beats gives 6000 samples.
    const auto length = static_cast<int> ((end - start) * samplesPerBeat);
    EventScheduler::schedule (stream, start, end, samplesPerBeat, sampleRate, length, list, swing, roll, emitFrom,
                              playedUntil);
    // Copies the filled part of the fixed list so tests can index, sort and compare it.
    return {list.begin(), list.end()};
}

// Floors like the scheduler, e.g. beat 0.9 in a window from 0 gives 21600.
std::int32_t sampleOf (double beat, double windowStart)
{
    return static_cast<std::int32_t> (std::floor ((beat - windowStart) * samplesPerBeat));
}

// Keeps the events' order, so indexes into the result follow generation order.
std::vector<NoteEvent> ofType (const std::vector<NoteEvent>& events, NoteEvent::Type type)
{
    std::vector<NoteEvent> found;
    for (const auto& e : events)
        if (e.type == type)
            found.push_back (e);
    return found;
}
} // namespace

// The expected values are fixed constants, so any change to either formula shows up here bit for
// bit.
TEST (EventScheduler, HashAndRandomFollowTheirFormulasBitForBit)
{
    // Worked out separately from the integer formulas, in arbitrary-precision arithmetic.
    struct MixCase
    {
        std::uint64_t cycle;
        std::uint32_t block, index, expected;
    };
    const MixCase mixes[]{
        {0, 0, 0, 0x0u},
        {0, 0, 1, 0x96ecb68bu},
        {1, 0, 0, 0xc98099d7u},
        {0, 1, 0, 0x10e5c787u},
        {3, 2, 7, 0x791e8685u},
        {1, 3, 15, 0x2ad951e0u},
        {12345, 63, 95, 0x7bc9b1e9u},
        {0xffffffffu, 0, 0, 0x4568ccd7u},
        {(std::uint64_t{1} << 32) + 3, 2, 7, 0x791e8685u}, // a 64-bit cycle counts by its low 32 bits
    };
    // mix takes a 32-bit cycle, so the last case truncates to cycle 3 and must match the {3, 2, 7}
    // case.
    for (const auto& c : mixes)
        EXPECT_EQ (EventScheduler::mix (static_cast<std::uint32_t> (c.cycle), c.block, c.index), c.expected)
            << c.cycle << " " << c.block << " " << c.index;

    struct RandomCase
    {
        std::uint32_t hash, k, expected24; // the result is expected24 / 2^24
    };
    const RandomCase randoms[]{
        {0x0u, 0, 0},
        {0x0u, 1, 3556831},
        {0x0u, 99, 7623067},
        {0x791e8685u, 5, 735975},
        {0x791e8685u, 37, 1793572},
        {0x2ad951e0u, 80, 9429422},
        {0xffffffffu, 16, 8936959},
        {0x12345678u, 64, 15402476},
    };
    // Exact equality holds because any integer below 2^24 divided by 2^24 is exactly representable
    // as a float.
    for (const auto& c : randoms)
        EXPECT_EQ (EventScheduler::random (c.hash, c.k), static_cast<float> (c.expected24) / 16777216.0f)
            << std::hex << c.hash << " " << std::dec << c.k;
}

TEST (EventScheduler, DegenerateInputsGiveAnEmptyList)
{
    const auto song = test::startingSong();
    // Keeps the song's blocks but gives them zero beats, so the loop has no length to walk.
    auto zeroLength = song;
    for (auto& block : zeroLength.blocks)
        block.beats = 0.0f;

    struct Case
    {
        const char* name;
        Stream stream;
        double samplesPerBeat;
        int blockLength;
    };
    // Each case breaks exactly one input; in every case the list must be cleared rather than keep
    // its stale count.
    const Case cases[]{
        {"empty stream", Stream{}, samplesPerBeat, 512},        {"no samples per beat", song, 0.0, 512},
        {"negative samples per beat", song, -5.0, 512},         {"empty block", song, samplesPerBeat, 0},
        {"beats sum to zero", zeroLength, samplesPerBeat, 512},
    };

    for (const auto& c : cases)
    {
        NoteEventList list;
        list.count = 17; // left over from an earlier block
        EventScheduler::schedule (c.stream, 0.0, 1.0, c.samplesPerBeat, sampleRate, c.blockLength, list, 0.0f, nullptr);
        EXPECT_EQ (list.count, 0) << c.name;
    }
}

// With looping off, the starting song has events in beats 12 to 16 and none from 16 on; with
// looping on, the same far window plays again.
TEST (EventScheduler, OneShotStreamFallsSilentAfterItsEnd)
{
    auto song = test::startingSong();
    song.loop = 0;
    EXPECT_FALSE (schedule (song, 12.0, 16.0).empty());
    EXPECT_TRUE (schedule (song, 16.0, 20.0).empty());
    EXPECT_TRUE (schedule (song, 100.0, 101.0).empty());

    song.loop = 1;
    EXPECT_FALSE (schedule (song, 100.0, 101.0).empty());
}

// A one-block loop is 4 beats long by default, so the two windows cover the same cells in
// consecutive cycles.
TEST (EventScheduler, LoopRepeatsTheStrokesWithFreshVariation)
{
    const auto stream = streamOf ({strumBlock (Block::down, 25.0f, 4.0f, Block::downStroke)});
    const auto first = ofType (schedule (stream, 0.25, 4.25), NoteEvent::pluck);
    const auto second = ofType (schedule (stream, 4.25, 8.25), NoteEvent::pluck);

    ASSERT_EQ (first.size(), second.size());
    int differing = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (first[i].string, second[i].string);
        EXPECT_EQ (first[i].note, second[i].note);
        // Human timing of 4 ms is 0.008 beats, or 192 samples, plus one sample for flooring.
        EXPECT_NEAR (first[i].offset, second[i].offset, 4.0 * beatsPerMs * samplesPerBeat + 1);
        differing += first[i].offset != second[i].offset || first[i].velocity != second[i].velocity ? 1 : 0;
    }
    // More than half the plucks must differ, which shows the cycle number feeds the per-stroke
    // hash.
    EXPECT_GT (differing, static_cast<int> (first.size()) / 2);
}

// The window is half-open: the hit on cell 1 at beat 0.5 falls in [0.5, 0.75), not in [0.25, 0.5).
TEST (EventScheduler, WindowEndingOnACellTimeLeavesItToTheNextWindow)
{
    const auto stream = streamOf ({strumBlock (Block::hit, 0.0f, 0.0f, Block::downStroke)});

    const auto before = schedule (stream, 0.25, 0.5);
    EXPECT_TRUE (before.empty());

    const auto from = schedule (stream, 0.5, 0.75);
    ASSERT_EQ (from.size(), 6u);
    for (const auto& e : from)
        EXPECT_EQ (e.offset, 0);
}

TEST (EventScheduler, BoundaryMarksFollowThePreviousBlocksChoke)
{
    auto ringing = strumBlock (Block::down, 25.0f, 4.0f, Block::rest);
    auto choking = ringing;
    choking.choke = 1;

    // Records only type and offset, so the lists compare whole.
    const auto marksIn = [] (const Stream& stream, double start, double end)
    {
        std::vector<std::pair<std::uint8_t, std::int32_t>> marks;
        for (const auto& e : schedule (stream, start, end))
            marks.emplace_back (e.type, e.offset);
        return marks;
    };
    using Marks = std::vector<std::pair<std::uint8_t, std::int32_t>>;

    // No mark at the very start; one at every later cycle start of a one-block loop.
    EXPECT_EQ (marksIn (streamOf ({ringing}), 0.0, 12.0),
               (Marks{{NoteEvent::chordChange, 96000}, {NoteEvent::chordChange, 192000}}));
    // A window ending at beat 9 still catches the mark at beat 8.
    EXPECT_EQ (marksIn (streamOf ({choking}), 0.0, 9.0),
               (Marks{{NoteEvent::chokeAll, 96000}, {NoteEvent::chokeAll, 192000}}));

    // Each mark is decided by the block before it, across the loop's seam too.
    EXPECT_EQ (
        marksIn (streamOf ({choking, ringing, ringing}), 0.0, 12.5),
        (Marks{{NoteEvent::chokeAll, 96000}, {NoteEvent::chordChange, 192000}, {NoteEvent::chordChange, 288000}}));
    // In this two-block loop, beat 8 starts a cycle after the choking block, so the mark is
    // chokeAll at (8 - 7) * 24000 = 24000; the seam at beat 4 lies outside the window.
    EXPECT_EQ (marksIn (streamOf ({ringing, choking}), 7.0, 9.0), (Marks{{NoteEvent::chokeAll, 24000}}));
}

// A hit ignores its 300 ms spread; with no human timing every string lands on the cell exactly.
TEST (EventScheduler, HitStrikesEveryStringAtTheCellTimePlusItsOwnDelay)
{
    const auto exact = schedule (streamOf ({strumBlock (Block::hit, 300.0f, 0.0f, Block::downStroke)}), 0.5, 1.0);
    ASSERT_EQ (exact.size(), 6u);
    for (const auto& e : exact)
        EXPECT_EQ (e.offset, 0);

    const auto human = schedule (streamOf ({strumBlock (Block::hit, 300.0f, 10.0f, Block::downStroke)}), 0.5, 1.0);
    ASSERT_EQ (human.size(), 6u);
    // Cycle 0, block 0, cell 1: the cell at beat 0.5 that this window holds.
    const auto hash = EventScheduler::mix (0, 0, 1);
    for (const auto& e : human)
    {
        // Each string's delay is a per-string random fraction of the 10 ms, added after the cell
        // time and never before it.
        const double t = 0.5 + EventScheduler::random (hash, e.string) * 10.0 * beatsPerMs;
        EXPECT_EQ (e.offset, sampleOf (t, 0.5)) << int (e.string);
    }
}

TEST (EventScheduler, SpreadCentresTheStrokeOnItsCell)
{
    // Cell 2 (beat 1) of a six-string down stroke spread over 100 ms: 50 ms either side.
    auto block = strumBlock (Block::down, 100.0f, 0.0f, Block::rest);
    block.cells[2] = Block::downStroke;
    const auto events = schedule (streamOf ({block}), 0.0, 2.0);
    ASSERT_EQ (events.size(), 6u);
    for (int j = 0; j < 6; ++j)
    {
        // A down stroke plays the strings in order from 0 to 5.
        EXPECT_EQ (events[static_cast<std::size_t> (j)].string, j);
        // String j sits at fraction j/5 of the spread, shifted back by half, e.g. j = 0 gives 1.0
        // - 0.1 = 0.9 beats, or 21600.
        EXPECT_EQ (events[static_cast<std::size_t> (j)].offset,
                   sampleOf (1.0 + (j / 5.0 - 0.5) * 100.0 * beatsPerMs, 0.0));
    }
    EXPECT_EQ (events.front().offset, 21600);
    EXPECT_EQ (events.back().offset, 26400);

    // The early strings belong to the audio block before the cell time.
    EXPECT_EQ (schedule (streamOf ({block}), 0.5, 1.0).size(), 3u);
    EXPECT_EQ (schedule (streamOf ({block}), 1.0, 1.5).size(), 3u);

    // An up stroke runs from the high string down; a rake's spread is held to 12 ms.
    block.stype = Block::up;
    const auto up = schedule (streamOf ({block}), 0.0, 2.0);
    ASSERT_EQ (up.size(), 6u);
    EXPECT_EQ (up.front().string, 5);
    EXPECT_EQ (up.front().offset, 21600);

    block.stype = Block::rake;
    const auto rake = schedule (streamOf ({block}), 0.0, 2.0);
    // A rake adds a pick-noise event at the cell time ahead of its six plucks, and its spread is
    // held to 12 ms, so the plucks run from 6 ms before the cell to 6 ms after, i.e. from 288
    // samples before to 288 after.
    ASSERT_EQ (rake.size(), 7u);
    EXPECT_EQ (rake[0].type, NoteEvent::pickNoise);
    EXPECT_FLOAT_EQ (rake[0].velocity, 0.08f);
    EXPECT_EQ (rake[0].offset, 24000);
    EXPECT_EQ (rake[1].offset, sampleOf (1.0 - 6.0 * beatsPerMs, 0.0));
    EXPECT_EQ (rake[6].offset, sampleOf (1.0 + 6.0 * beatsPerMs, 0.0));
}

TEST (EventScheduler, StrokeDirectionAndLoudnessFollowStrumTypeAccentAndCell)
{
    struct Case
    {
        std::uint8_t stype;
        std::uint8_t cell;
        int cellIndex; // 0 on the beat, 1 off it
        bool upward;
        double baseVelocity;
    };
    // The on-beat and off-beat bases differ by 0.11 either side of 0.78, i.e. 0.8658 and 0.6942.
    const double on = (1.0 + 0.22 * 0.5) * 0.78;
    const double off = (1.0 - 0.22 * 0.5) * 0.78;
    // Down and up fix the direction whatever the cell; alternate follows the cell and scales its
    // up strokes by 0.88; a rake on an up cell goes up; the unknown type 9 plays down.
    const Case cases[]{
        {Block::down, Block::upStroke, 0, false, on},
        {Block::down, Block::downStroke, 1, false, off},
        {Block::up, Block::downStroke, 0, true, on},
        {Block::alternate, Block::downStroke, 1, false, off},
        {Block::alternate, Block::upStroke, 1, true, off * 0.88},
        {Block::alternate, Block::upStroke, 0, true, on * 0.88},
        {Block::rake, Block::upStroke, 0, true, on},
        {9, Block::upStroke, 0, false, on},
    };

    for (const auto& c : cases)
    {
        auto block = strumBlock (c.stype, 20.0f, 0.0f, Block::rest);
        block.cells[static_cast<std::size_t> (c.cellIndex)] = c.cell;
        // The default cells are eighths, so cell 0 sits on beat 0 and cell 1 on beat 0.5.
        const double cellTime = c.cellIndex * 0.5;
        // A half-beat window centred on the cell catches the whole 20 ms stroke and nothing else.
        const auto plucks = ofType (schedule (streamOf ({block}), cellTime - 0.25, cellTime + 0.25), NoteEvent::pluck);
        ASSERT_EQ (plucks.size(), 6u) << int (c.stype);
        for (int j = 0; j < 6; ++j)
        {
            const auto& e = plucks[static_cast<std::size_t> (j)];
            EXPECT_EQ (e.string, c.upward ? 5 - j : j) << int (c.stype);
            // Loudness ramps from 0.9 times the base on the first string played to 1.1 times on
            // the last, in playing order.
            EXPECT_NEAR (e.velocity, c.baseVelocity * (0.9 + 0.2 * j / 5.0), 1e-6) << int (c.stype) << " " << j;
            // The pitch is the open string's pitch plus the fret, so -1 strings never reach this
            // check.
            EXPECT_EQ (e.note, openStringPitch[e.string] + eMajor[e.string]);
            EXPECT_FLOAT_EQ (e.life, block.life);
        }
    }
}

// Only string 3 sounds, at fret 2; note 57 means that string's open pitch is 55.
TEST (EventScheduler, SingleStringStrokeUsesTheQuietestPosition)
{
    auto block = strumBlock (Block::down, 80.0f, 0.0f, Block::downStroke, {-1, -1, -1, 2, -1, -1});
    const auto events = schedule (streamOf ({block}), 0.0, 0.25);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].offset, 0); // no spread with one string
    EXPECT_EQ (events[0].note, 57);
    // The lone string takes the ramp's first position, the 0.9 factor.
    EXPECT_NEAR (events[0].velocity, (1.0 + 0.22 * 0.5) * 0.78 * 0.9, 1e-6);
}

// Both events sit on cell 1 at beat 0.5, i.e. 6000 samples into the window, unmoved by the block's
// 25 ms spread and 4 ms human timing.
TEST (EventScheduler, MuteCellChokesAndPicksWithoutPlucking)
{
    const auto events = schedule (streamOf ({strumBlock (Block::down, 25.0f, 4.0f, Block::mute)}), 0.25, 0.75);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].type, NoteEvent::chokeAll);
    EXPECT_EQ (events[1].type, NoteEvent::pickNoise);
    EXPECT_FLOAT_EQ (events[1].velocity, 0.6f);
    EXPECT_EQ (events[0].offset, 6000);
    EXPECT_EQ (events[1].offset, 6000);
}

// With div 16 there are four cells per beat, 6000 samples apart; only string 5 sounds, so there is
// one event per cell.
TEST (EventScheduler, SixteenthCellsAndSwingMoveTheOddCells)
{
    auto block = strumBlock (Block::hit, 0.0f, 0.0f, Block::downStroke, {-1, -1, -1, -1, -1, 0});
    block.div = 16;
    const auto straight = schedule (streamOf ({block}), 0.0, 1.0);
    ASSERT_EQ (straight.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (straight[static_cast<std::size_t> (i)].offset, i * 6000);

    const auto swung = schedule (streamOf ({block}), 0.0, 1.0, 0.5f);
    ASSERT_EQ (swung.size(), 4u);
    // Swing 0.5 moves cell 1 from beat 0.25 to 0.3125, i.e. 7500 samples, while even cells such as
    // cell 2 stay put.
    EXPECT_EQ (swung[1].offset, sampleOf (0.25 + 0.5 * 0.25 * 0.5, 0.0));
    EXPECT_EQ (swung[2].offset, 12000);
}

TEST (EventScheduler, RollReplacesTheCellsWithFingerSteps)
{
    // The block's own cells are mutes on a rake, so any pluck below can only come from the roll.
    auto block = strumBlock (Block::rake, 25.0f, 4.0f, Block::mute, cMajor);
    const auto stream = streamOf ({block});
    auto roll = test::forwardRoll();
    roll.human = 0.0f;

    const auto events = schedule (stream, 0.0, 2.0, 0.0f, &roll);
    // Forward roll on open C: thumb on D, index on B, middle on e, thumb on the low C, ...
    const int strings[]{3, 4, 5, 1, 4, 5, 2, 5};
    ASSERT_EQ (events.size(), 8u);
    for (int k = 0; k < 8; ++k)
    {
        const auto& e = events[static_cast<std::size_t> (k)];
        EXPECT_EQ (e.type, NoteEvent::pluck);
        EXPECT_EQ (e.string, strings[k]) << k;
        // The eight steps are sixteenths, 6000 samples apart, starting at the window start.
        EXPECT_EQ (e.offset, k * 6000) << k;
        const double beatTerm = k % 4 == 0 ? 0.6 : -0.4;
        const double fingerTerm = roll.steps[static_cast<std::size_t> (k)] <= 2 ? 1.0 : 0.0;
        // Every fourth step gets +0.6, the rest -0.4, plus 1 where the step value is at most 2;
        // the sum is scaled by 0.1 around a base of 0.74. For example, a downbeat step with a
        // value at most 2 gives (1 + 0.16) * 0.74 = 0.8584.
        EXPECT_NEAR (e.velocity, (1.0 + 0.5 * 0.2 * (beatTerm + fingerTerm)) * 0.74, 1e-6) << k;
    }

    // A six-step roll restarts after step 5; swing delays the odd steps by half its share.
    roll.len = 6;
    roll.swing = 0.4f;
    const auto six = schedule (stream, 0.0, 2.0, 0.0f, &roll);
    ASSERT_EQ (six.size(), 8u);
    // Steps 6 and 7 repeat steps 0 and 1, so they land on strings 3 and 4 again.
    EXPECT_EQ (six[6].string, 3);
    EXPECT_EQ (six[7].string, 4);
    // Roll swing 0.4 moves step 1 to beat 0.35, i.e. 8400 samples.
    EXPECT_EQ (six[1].offset, sampleOf (0.25 + 0.4 * 0.25 * 0.5, 0.0));

    // Off, or with a step too short to play, the block's own cells play again.
    roll.on = false;
    // With the roll off, the mute cells play and give no plucks.
    EXPECT_EQ (ofType (schedule (stream, 0.0, 2.0, 0.0f, &roll), NoteEvent::pluck).size(), 0u);
    roll.on = true;
    roll.step = 0.0005f;
    // The block's four eighth-note mute cells in two beats each give one chokeAll.
    EXPECT_EQ (ofType (schedule (stream, 0.0, 2.0, 0.0f, &roll), NoteEvent::chokeAll).size(), 4u);
}

TEST (EventScheduler, RollPinchOnOneStringPlaysItOnce)
{
    // Only string 2 is fretted, so every roll step can sound only that string.
    const auto stream = streamOf ({strumBlock (Block::down, 25.0f, 0.0f, Block::downStroke, {-1, -1, 0, -1, -1, -1})});
    auto roll = test::forwardRoll();
    roll.steps = {3, 0, 31, 0, 0, 0, 0, 0};
    const auto events = schedule (stream, 0.0, 1.0, 0.0f, &roll);
    // Two plucks in the beat, both on string 2.
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].string, 2);
    EXPECT_EQ (events[1].string, 2);
}

TEST (EventScheduler, CapKeepsTheFirstEventsInGenerationOrder)
{
    // Sixteenth hits on six strings with no spread or delay: generation order is time order,
    // so the capped list must be the start of the events of the shorter windows in turn.
    auto block = strumBlock (Block::hit, 0.0f, 0.0f, Block::downStroke);
    block.div = 16;
    const auto stream = streamOf ({block});
    // A test timeline helper that runs a span of samples at this tempo and keeps each event with
    // its placement.
    const test::Timeline timeline{samplesPerBeat, sampleRate};

    // One 32-beat window, i.e. 768000 samples, of sixteenth hits on six strings holds more events
    // than the list can take.
    const auto capped = timeline.schedule (stream, 0, 32 * 24000, 0.0f, nullptr);
    ASSERT_EQ (capped.size(), static_cast<std::size_t> (NoteEventList::capacity));

    std::vector<test::PlacedEvent> inTurn;
    for (int beat = 0; beat < 32; ++beat)
    {
        // The same span as 32 one-beat windows, concatenated in turn.
        const auto part = timeline.schedule (stream, beat * 24000, 24000, 0.0f, nullptr);
        inTurn.insert (inTurn.end(), part.begin(), part.end());
    }
    // Shows the single window really overflowed, so the comparison covers the cap.
    ASSERT_GT (inTurn.size(), capped.size());
    inTurn.resize (capped.size());
    EXPECT_EQ (capped, inTurn);
}

TEST (EventScheduler, EmitFromPlaysTheMissedEventsAtTheFirstSample)
{
    const auto stream = streamOf ({strumBlock (Block::hit, 0.0f, 0.0f, Block::downStroke, {-1, -1, -1, -1, -1, 0})});

    // A restart at beat 3.4 noticed at 3.8: the cell at 3.5 is still played, at sample 0.
    const auto late = schedule (stream, 3.8, 4.1, 0.0f, nullptr, 3.4);
    // One-block loops are 4 beats long, so besides the missed cell at 3.5 the window holds the
    // seam's chordChange and the cell at beat 4, both at (4.0 - 3.8) * 24000 = 4800.
    ASSERT_EQ (late.size(), 3u);
    EXPECT_EQ (late[0].type, NoteEvent::pluck);
    EXPECT_EQ (late[0].offset, 0);
    EXPECT_EQ (late[1].type, NoteEvent::chordChange);
    EXPECT_EQ (late[1].offset, sampleOf (4.0, 3.8));
    EXPECT_EQ (late[2].type, NoteEvent::pluck);
    EXPECT_EQ (late[2].offset, sampleOf (4.0, 3.8));

    // Without it, or with it at or after the window start, that cell is gone.
    EXPECT_EQ (schedule (stream, 3.8, 4.1).size(), 2u);
    EXPECT_EQ (schedule (stream, 3.8, 4.1, 0.0f, nullptr, 3.8).size(), 2u);
    EXPECT_EQ (schedule (stream, 3.8, 4.1, 0.0f, nullptr, 3.9).size(), 2u);
}

TEST (EventScheduler, PlayedUntilLeavesOutOnlyWhatAnEarlierBlockPlayed)
{
    // A strum with spread and human timing on every eighth: events on both sides of beat 1.
    const auto stream = streamOf ({strumBlock (Block::down, 25.0f, 4.0f, Block::downStroke)});
    const auto whole = schedule (stream, 0.0, 2.0);
    const auto firstPart = schedule (stream, 0.0, 1.0);
    ASSERT_FALSE (firstPart.empty());

    const auto rest = schedule (stream, 0.0, 2.0, 0.0f, nullptr, -1.0, 1.0);
    // The events before beat 1 and the rest together make the whole window, each counted once.
    ASSERT_EQ (firstPart.size() + rest.size(), whole.size());
    // The window keeps its timing: what is left sits where the whole window puts it.
    for (const auto& e : rest)
    {
        // One sample of slack for flooring at the beat-1 edge.
        EXPECT_GE (e.offset, sampleOf (1.0, 0.0) - 1);
        EXPECT_NE (std::find (whole.begin(), whole.end(), e), whole.end());
    }

    EXPECT_EQ (schedule (stream, 0.0, 2.0, 0.0f, nullptr, -1.0, 0.0), whole) << "not after the start";
    EXPECT_TRUE (schedule (stream, 0.0, 2.0, 0.0f, nullptr, -1.0, 3.0).empty()) << "all of it played";
}

TEST (EventScheduler, AWindowAtAnotherTempoTakesOverTheEdgeOfTheOneBefore)
{
    // Strums whose strings spread over milliseconds: at another tempo they span other beats, so
    // an event near the edge between two windows at different tempos could be due in both, or in
    // neither. Every stroke of [0, 1.75) must come out once, wherever the edge falls.
    const auto stream = streamOf ({strumBlock (Block::down, 25.0f, 4.0f, Block::downStroke)});
    const auto plucksOf = [] (const std::vector<NoteEvent>& events) {
        std::vector<std::pair<int, float>> plucks;
        for (const auto& e : ofType (events, NoteEvent::pluck))
            plucks.push_back ({e.string, e.velocity});
        return plucks;
    };
    auto whole = plucksOf (schedule (stream, 0.0, 1.75));
    std::sort (whole.begin(), whole.end());
    ASSERT_EQ (whole.size(), 24u);

    for (const double ratio : {0.9, 0.97, 1.03, 1.1})
    {
        for (double edge = 0.4; edge < 1.6; edge += 0.0005)
        {
            NoteEventList first, second;
            // The first window runs at the nominal tempo; 100000 samples is room enough for any
            // edge.
            EventScheduler::schedule (stream, 0.0, edge, samplesPerBeat, sampleRate, 100000, first, 0.0f, nullptr);
            // The second window runs at the scaled tempo and is given the nominal samples per beat
            // as the previous window's tempo.
            EventScheduler::schedule (stream, edge, 1.75, samplesPerBeat * ratio, sampleRate, 100000, second, 0.0f,
                                      nullptr, -1.0, -1.0, samplesPerBeat);
            auto both = plucksOf ({first.begin(), first.end()});
            const auto rest = plucksOf ({second.begin(), second.end()});
            both.insert (both.end(), rest.begin(), rest.end());
            std::sort (both.begin(), both.end());
            ASSERT_EQ (both, whole) << "tempo ratio " << ratio << ", edge at beat " << edge;

            // A window inside beats an earlier window played (after the clock stepped back)
            // plays nothing, whatever tempo that window was judged at.
            NoteEventList held;
            // playedUntil 1.75 marks every beat of this window as played.
            EventScheduler::schedule (stream, edge, edge + 0.01, samplesPerBeat * ratio, sampleRate, 240, held, 0.0f,
                                      nullptr, -1.0, 1.75, samplesPerBeat);
            ASSERT_EQ (held.count, 0) << "tempo ratio " << ratio << ", held window at beat " << edge;
        }
    }
}

// The reach is spread plus human, except that a hit counts human only and a rake holds its spread
// to 12 ms first.
TEST (EventScheduler, MaxStrumSpreadTakesEachStrumTypesReach)
{
    struct Case
    {
        std::uint8_t stype;
        float spread, human, expected;
    };
    const Case cases[]{
        {Block::hit, 300.0f, 4.0f, 4.0f},
        {Block::down, 30.0f, 4.0f, 34.0f},
        {Block::up, 2.0f, 1.0f, 3.0f},
        {Block::alternate, 480.0f, 0.0f, 480.0f},
        {Block::rake, 100.0f, 3.0f, 15.0f},
        {Block::rake, 5.0f, 3.0f, 8.0f},
        {7, 50.0f, 0.0f, 50.0f},
        {Block::down, -20.0f, 5.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (maxStrumSpread (streamOf ({strumBlock (c.stype, c.spread, c.human, 1)})), c.expected)
            << int (c.stype) << " " << c.spread;

    auto stream = streamOf ({strumBlock (Block::down, 10.0f, 1.0f, 1), strumBlock (Block::up, 40.0f, 2.0f, 1)});
    // Across blocks the largest reach wins: 40 + 2.
    EXPECT_FLOAT_EQ (maxStrumSpread (stream), 42.0f);
    stream.count = 1; // blocks beyond the song do not count
    EXPECT_FLOAT_EQ (maxStrumSpread (stream), 11.0f);
    EXPECT_FLOAT_EQ (maxStrumSpread (Stream{}), 0.0f);
}

TEST (EventScheduler, HostileBlockValuesEndPromptlyWithSaneEvents)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // Sets one float field of block 1 of the starting song through a pointer to member.
    const auto withField = [] (float Block::*field, float value)
    {
        auto stream = test::startingSong();
        stream.blocks[1].*field = value;
        return stream;
    };

    struct Case
    {
        const char* name;
        Stream stream;
        bool otherBlocksPlay;
    };
    // otherBlocksPlay marks values after which the first window must still have events; the other
    // cases need only stay within bounds.
    const Case cases[]{
        {"NaN spread", withField (&Block::spread, nan), true},
        {"NaN human", withField (&Block::human, nan), true},
        {"NaN accent", withField (&Block::accent, nan), true},
        {"infinite spread", withField (&Block::spread, inf), false},
        {"huge human", withField (&Block::human, 1e30f), false},
        {"NaN beats", withField (&Block::beats, nan), false},
        {"infinite beats", withField (&Block::beats, inf), false},
        {"huge beats", withField (&Block::beats, 1e30f), true},
        {"tiny beats", withField (&Block::beats, 1e-30f), true},
        {"negative beats", withField (&Block::beats, -3.0f), true},
        {"large human", withField (&Block::human, 1e5f), true},
    };

    for (const auto& c : cases)
    {
        // Starts reach far into the song, up to 1e300, where adding a quarter beat is lost to
        // rounding.
        for (const double start : {0.0, 2.0, 7.5, 1e6, 1e12, 1e300})
        {
            NoteEventList list;
            EventScheduler::schedule (c.stream, start, start + 0.25, samplesPerBeat, sampleRate, 6000, list, 0.0f,
                                      nullptr);
            // Whatever the input, the count stays within capacity and every event lies inside the
            // 6000-sample window with velocity in [0, 1].
            ASSERT_LE (list.count, NoteEventList::capacity) << c.name;
            for (const auto& e : list)
            {
                EXPECT_GE (e.offset, 0) << c.name;
                EXPECT_LT (e.offset, 6000) << c.name;
                EXPECT_GE (e.velocity, 0.0f) << c.name;
                EXPECT_LE (e.velocity, 1.0f) << c.name;
            }
        }
        if (c.otherBlocksPlay)
        {
            EXPECT_FALSE (schedule (c.stream, 0.0, 0.25).empty()) << c.name;
        }
    }

    // A loop of a sliver of a beat far into the song, with a delay that makes the look-ahead
    // span millions of its cycles: the walk gives up rather than stall the audio thread.
    auto sliver = streamOf ({strumBlock (Block::down, 25.0f, 1000.0f, Block::rest)});
    // A millionth of a beat per cycle.
    sliver.blocks[0].beats = 1e-6f;
    for (const double start : {0.0, 1e6})
    {
        NoteEventList list;
        EventScheduler::schedule (sliver, start, start + 0.25, samplesPerBeat, sampleRate, 6000, list, 0.0f, nullptr);
        EXPECT_LE (list.count, NoteEventList::capacity);
    }

    // Runaway window and roll values give nothing rather than a long walk.
    auto roll = test::forwardRoll();
    roll.human = inf;
    EXPECT_TRUE (schedule (test::startingSong(), 0.0, 1.0, 0.0f, &roll).empty());
    roll = test::forwardRoll();
    roll.step = inf;
    EXPECT_TRUE (schedule (test::startingSong(), 0.0, 1.0, 0.0f, &roll).empty());
    // A NaN swing also yields no events.
    EXPECT_TRUE (schedule (test::startingSong(), 0.0, 1.0, nan).empty());

    NoteEventList list;
    // The same list is reused for both calls; each call must still leave it empty.
    EventScheduler::schedule (test::startingSong(), std::numeric_limits<double>::quiet_NaN(), 1.0, samplesPerBeat,
                              sampleRate, 512, list, 0.0f, nullptr);
    EXPECT_EQ (list.count, 0);
    EventScheduler::schedule (test::startingSong(), 0.0, std::numeric_limits<double>::infinity(), samplesPerBeat,
                              sampleRate, 512, list, 0.0f, nullptr);
    EXPECT_EQ (list.count, 0);
}

TEST (EventScheduler, SchedulesWithoutAllocating)
{
    auto song = test::startingSong();
    auto busy = song;
    for (auto& block : busy.blocks)
    {
        block.div = 16;
        block.cells.fill (Block::downStroke);
    }
    const auto roll = test::forwardRoll();
    NoteEventList list;

    {
        test::AllocationCounter counter;
        int* volatile probe = new int (3); // the counter must see an allocation for the check to mean anything
        delete probe;
        EXPECT_EQ (counter.count(), 1);
    }

    test::AllocationCounter counter;
    // 200 windows of 512 samples, each scheduled plain with swing and then with a roll and an
    // emitFrom 0.2 beats back.
    for (int block = 0; block < 200; ++block)
    {
        const double start = block * 512 / samplesPerBeat;
        const double end = (block + 1) * 512 / samplesPerBeat;
        EventScheduler::schedule (song, start, end, samplesPerBeat, sampleRate, 512, list, 0.3f, nullptr);
        EventScheduler::schedule (song, start, end, samplesPerBeat, sampleRate, 512, list, 0.0f, &roll, start - 0.2);
    }
    // Sixteenth strums on every block over 64 beats fill the list, so the overflow path is checked
    // for allocation too.
    EventScheduler::schedule (busy, 0.0, 64.0, samplesPerBeat, sampleRate, 64 * 24000, list, 0.0f, nullptr);
    EXPECT_EQ (list.count, NoteEventList::capacity);
    EXPECT_EQ (counter.count(), 0);
}
} // namespace eventSchedulerTest
} // namespace velmora

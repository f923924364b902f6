/*
 * Exercises InstrumentVoices block rendering: event ordering within a block, glide fades versus
 * instant restarts, stopping during a fade, pick noise, the soft output ceiling, width and
 * per-string pan, sub-oscillator assignment, the scope ring and allocation-free rendering. It also
 * checks EffectsChain's prepare. Tests build NoteEvents with event(), start from the classic()
 * patch and render through the Voices helper. Voices owns one InstrumentVoices prepared at 96 kHz
 * and refills its left and right buffers for each block. Results are read back from the buffers
 * and from per-string state such as envelope stage, current note and pending note.
 */
#include "engine/InstrumentVoices.h"
#include "engine/EffectsChain.h"
#include "support/AllocationCounter.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace velmora
{
namespace instrumentVoicesTest
{
namespace
{
constexpr double kRate = 96000.0;

// By default this makes a velocity-0.8 event for note 60 on the first string. The casts narrow
// string and note to 8 bits, so values above 255 wrap.
NoteEvent event (int offset, std::uint8_t type, int string = 0, int note = 60, float velocity = 0.8f)
{
    NoteEvent e;
    e.offset = offset;
    e.type = type;
    e.string = (std::uint8_t) string;
    e.note = (std::uint8_t) note;
    e.velocity = velocity;
    return e;
}

// The base patch most tests copy and change, with drift and glue set to zero.
SoundPatch classic()
{
    SoundPatch p;
    p.engine = 1;
    p.model = 17;
    p.drift = 0.0f;
    p.glue = 0.0f;
    return p;
}

struct Voices
{
    Voices() { voices->prepare (kRate); }
    // Both buffers are filled with 1.0 before rendering, so a peak of 0 afterwards shows
    // renderBlock wrote silence over them rather than adding to them.
    void block (std::vector<NoteEvent> events, const SoundPatch& p, int count = 128)
    {
        left.assign ((size_t) count, 1.0f);
        right.assign ((size_t) count, 1.0f);
        voices->renderBlock (left.data(), right.data(), count, events.data(), (int) events.size(), p);
    }
    std::unique_ptr<InstrumentVoices> voices = std::make_unique<InstrumentVoices>();
    std::vector<float> left, right;
};

TEST (InstrumentVoices, PrepareNumbersTheStringsAndFallsBackTo48kHz)
{
    // 96 kHz is kept, while 1 Hz and 0 Hz are replaced by 48 kHz, and each string must receive the
    // same rate.
    const std::pair<double, double> rates[] = {{96000.0, 96000.0}, {1.0, 48000.0}, {0.0, 48000.0}};
    for (const auto& [given, used] : rates)
    {
        auto voices = std::make_unique<InstrumentVoices>();
        voices->prepare (given);
        EXPECT_EQ (voices->sampleRate(), used);
        for (int i = 0; i < InstrumentVoices::numStrings; ++i)
        {
            // Strings are numbered from 1, so index i reports number i + 1.
            EXPECT_EQ (voices->strings[(size_t)i].number(), i + 1);
            EXPECT_EQ (voices->strings[(size_t)i].sampleRate(), used);
            EXPECT_TRUE (voices->strings[(size_t)i].isIdle());
        }
    }
}

TEST (InstrumentVoices, EqualOffsetsApplyInListOrderAndLateEventsAfterTheBlock)
{
    const auto p = classic();
    Voices playThenChoke;
    // Both events sit at offset 10 and apply in list order: the pluck starts the string and the
    // choke releases it at once.
    playThenChoke.block ({ event (10, NoteEvent::pluck), event (10, NoteEvent::chokeAll) }, p);
    // Released from level 0 before a sample was rendered: silent and idle at once.
    EXPECT_TRUE (playThenChoke.voices->strings[0].isIdle());
    EXPECT_EQ (test::peak (playThenChoke.left.data(), 128), 0.0);

    Voices chokeThenPlay;
    chokeThenPlay.block ({ event (10, NoteEvent::chokeAll), event (10, NoteEvent::pluck) }, p);
    // Reversed, the choke hits an idle string and the pluck leaves it in its attack stage.
    EXPECT_EQ (chokeThenPlay.voices->strings[0].amplitudeEnvelope().stage, StringVoice::kAttack);

    // Sorted by offset whatever the list order: the later note-on wins the string.
    Voices sorted;
    sorted.block ({ event (40, NoteEvent::pluck, 1, 50), event (5, NoteEvent::pluck, 1, 45) }, p);
    EXPECT_EQ (sorted.voices->strings[1].pendingNoteNumber(), 50);

    Voices late;
    // Offset 1000 lies past the 128-sample block, so the pluck applies after it. This block stays
    // silent with the envelope already in attack, and sound appears in the next block.
    late.block ({ event (1000, NoteEvent::pluck) }, p);
    EXPECT_EQ (test::peak (late.left.data(), 128), 0.0);
    EXPECT_EQ (late.voices->strings[0].amplitudeEnvelope().stage, StringVoice::kAttack);
    late.block ({}, p);
    EXPECT_GT (test::peak (late.left.data(), 128), 0.0);
}

TEST (InstrumentVoices, GlideFadesThreeMillisecondsWhilePercussiveModelsRestartAtOnce)
{
    auto p = classic();
    Voices v;
    // At 96 kHz the 3 ms fade lasts 288 samples. After 287 samples of the re-strike, note 50 still
    // plays with 57 waiting. Two more samples finish the fade, swap in 57, clear the pending note
    // to -1 and restart the envelope from near zero.
    v.block ({ event (0, NoteEvent::pluck, 2, 50) }, p, 4096);
    v.block ({ event (0, NoteEvent::pluck, 2, 57) }, p, 287);
    EXPECT_EQ (v.voices->strings[2].currentNote(), 50);
    EXPECT_EQ (v.voices->strings[2].pendingNoteNumber(), 57);
    v.block ({}, p, 2);
    EXPECT_EQ (v.voices->strings[2].currentNote(), 57);
    EXPECT_EQ (v.voices->strings[2].pendingNoteNumber(), -1);
    EXPECT_LT (v.voices->strings[2].amplitudeEnvelope().level, 0.01f);

    p.model = 14; // a struck model
    Voices struck;
    struck.block ({ event (0, NoteEvent::pluck, 2, 50) }, p, 4096);
    const float before = struck.voices->strings[2].amplitudeEnvelope().level;
    // A struck model switches note within one sample and restarts its attack without fading, so
    // the level stays above half of what it was.
    struck.block ({ event (0, NoteEvent::pluck, 2, 57) }, p, 1);
    EXPECT_EQ (struck.voices->strings[2].currentNote(), 57);
    EXPECT_EQ (struck.voices->strings[2].amplitudeEnvelope().stage, StringVoice::kAttack);
    EXPECT_GT (struck.voices->strings[2].amplitudeEnvelope().level, before * 0.5f);
}

// A transport stop lands between blocks, so a re-strike near a block's end leaves the stop inside
// its fade: the stop must release the string and drop the note that waits, or that note starts
// after the stop and holds at its sustain.
TEST (InstrumentVoices, AStopInsideAGlidesFadeReleasesTheStringAndDropsTheWaitingNote)
{
    SoundPatch fm;
    fm.engine = 0;
    SoundPatch analog;
    analog.engine = 1;
    analog.model = 0;
    const std::pair<const char*, SoundPatch> engines[] = { { "FM", fm }, { "SUPER Analog", analog }, { "SUPER Classic", classic() } };
    // At 96 kHz this gives 288 fade samples and 9600 / 128 = 75 release blocks.
    const int fadeSamples = (int) (0.003 * kRate);
    const int releaseBlocks = (int) (0.1 * kRate) / 128; // fast release: 8 ms to e^-1, idle well before
    for (const auto& [name, p] : engines)
    {
        // One set of voices, prepared afresh for each case: new voices each time cost a sanitizer
        // build a minute in page faults for the same check.
        Voices v;
        // Each value from 1 to 287 places the stop that many samples into the fade. The re-strike
        // lands at size - intoFade in a 300-sample block, so the block ends intoFade samples after
        // it.
        for (int intoFade = 1; intoFade < fadeSamples; ++intoFade)
        {
            // Re-preparing resets the voices, so each case starts from the same idle state.
            v.voices->prepare (kRate);
            v.block ({ event (0, NoteEvent::pluck, 2, 50) }, p, 4096);
            const int size = 300;
            v.block ({ event (size - intoFade, NoteEvent::pluck, 2, 57) }, p, size);
            ASSERT_EQ (v.voices->strings[2].pendingNoteNumber(), 57) << name << " " << intoFade;
            v.voices->releaseAll();
            for (int b = 0; b < releaseBlocks; ++b)
                v.block ({}, p);
            for (int s = 0; s < InstrumentVoices::numStrings; ++s)
                EXPECT_TRUE (v.voices->strings[(size_t) s].isIdle()) << name << " stopped " << intoFade << " into the fade";
            EXPECT_EQ (test::peak (v.left.data(), 128), 0.0) << name << " stopped " << intoFade << " into the fade";
            // Ends the test at the first failing case so one fault is not reported hundreds of
            // times.
            if (HasFailure())
                return;
        }
    }
}

TEST (InstrumentVoices, PickNoiseKeepsTheLouderHit)
{
    const auto p = classic();
    Voices v;
    // Two hits in the same sample keep only the louder 0.8. After one sample the level has dropped
    // by one step of a 15 ms decay, which is 0.015 × 96000 = 1440 samples. The result is 0.8 ×
    // exp(-1/1440), which the written expression reduces to.
    v.block ({ event (0, NoteEvent::pickNoise, 0, 0, 0.8f), event (0, NoteEvent::pickNoise, 0, 0, 0.5f) }, p, 1);
    EXPECT_NEAR (v.voices->pickNoise.level, 0.8f * (1.0f - (1.0f - std::exp (-1.0f / (0.015f * 96000.0f)))), 1e-6);
    EXPECT_GT (test::peak (v.left.data(), 1), 0.0);
}

TEST (InstrumentVoices, SoftCeilingAndLevel)
{
    // 0.9 passes untouched, ±1.0 bends symmetrically to ±0.959869, and even 1e30 stays at or below
    // 1.
    EXPECT_EQ (InstrumentVoices::softCeiling (0.9f), 0.9f);
    EXPECT_NEAR (InstrumentVoices::softCeiling (1.0f), 0.959869f, 1e-6);
    EXPECT_NEAR (InstrumentVoices::softCeiling (-1.0f), -0.959869f, 1e-6);
    EXPECT_LE (InstrumentVoices::softCeiling (1.0e30f), 1.0f);
    // The oversampler's filters would keep a NaN for good: the ceiling hands on silence instead.
    const float inf = std::numeric_limits<float>::infinity();
    // NaN of either sign becomes 0, and the infinities become ±1.
    const std::pair<float, float> unusual[] = { { std::nanf (""), 0.0f }, { -std::nanf (""), 0.0f }, { inf, 1.0f }, { -inf, -1.0f } };
    for (const auto& [in, out] : unusual)
        EXPECT_EQ (InstrumentVoices::softCeiling (in), out) << in;
}

TEST (InstrumentVoices, WidthSpreadsTheStringsAndPerStringPanOverrides)
{
    auto p = classic();
    p.width = 1.0f;
    Voices lowest;
    // With full width the lowest string sits hard left, leaving the right channel below 1e-6.
    // Setting that string's own pan to 1 then moves it hard right.
    lowest.block ({ event (0, NoteEvent::pluck, 0, 40) }, p, 4096);
    EXPECT_GT (test::peak (lowest.left.data(), 4096), 0.01);
    EXPECT_LT (test::peak (lowest.right.data(), 4096), 1e-6);

    p.stringPan[0] = 1.0f;
    Voices moved;
    moved.block ({ event (0, NoteEvent::pluck, 0, 40) }, p, 4096);
    EXPECT_LT (test::peak (moved.left.data(), 4096), 1e-6);
    EXPECT_GT (test::peak (moved.right.data(), 4096), 0.01);
}

TEST (InstrumentVoices, SubStringsGivesTheSubToTheLowestStringsOnly)
{
    auto p = classic();
    p.oscALevel = 0.0f; // only the sub sounds
    p.subOn = true;
    p.subLevel = 1.0f;
    // Oscillator A is muted, so any sound is the sub. With subStrings 1, string 0 sounds and
    // string 3 stays under 1e-3.
    p.subStrings = 1;
    for (int string : { 0, 3 })
    {
        Voices v;
        v.block ({ event (0, NoteEvent::pluck, string, 52) }, p, 8192);
        EXPECT_EQ (test::peak (v.left.data(), 8192) > 1e-3, string == 0) << string;
    }
}

TEST (InstrumentVoices, ScopeRingHoldsTheNewestLeftSamples)
{
    const auto p = classic();
    Voices v;
    v.block ({ event (0, NoteEvent::pluck, 0, 40) }, p, 3000);
    std::vector<float> scope (2048);
    // 3000 samples go into a 2048-sample ring. The copy matches the last 2048 left samples, and
    // the write index has wrapped to 3000 % 2048 = 952.
    v.voices->copyScope (scope.data(), 2048);
    // The ring holds the left samples before the ceiling, which leaves quiet samples alone.
    EXPECT_EQ (std::vector<float> (v.left.end() - 2048, v.left.end()), scope);
    EXPECT_EQ (v.voices->scopeWriteIndex(), 3000 % 2048);
}

TEST (InstrumentVoices, RenderingAllocatesNothing)
{
    auto p = classic();
    p.subOn = true;
    p.noiseLevel = 0.3f;
    p.spread = 0.4f;
    p.resonatorOn = true;
    p.strike = 0.5f;
    p.chew = 0.9f;
    p.stringFm.on = true;
    Voices v;
    std::vector<float> left (128), right (128);
    std::vector<NoteEvent> events;
    for (int s = 0; s < 6; ++s)
        events.push_back (event (s * 3, NoteEvent::pluck, s, 40 + 5 * s));
    // Counting starts only after the buffers and events exist, so any count comes from rendering.
    test::AllocationCounter counter;
    for (int b = 0; b < 200; ++b)
    {
        // Blocks 0-99 use engine 0 and blocks 100-199 use engine 1. The six staggered plucks are
        // re-sent on blocks 0, 50, 100 and 150, and every other block gets no events.
        p.engine = (std::uint8_t) (b / 100);
        v.voices->renderBlock (left.data(), right.data(), 128, events.data(), b % 50 == 0 ? 6 : 0, p);
    }
    EXPECT_EQ (counter.count(), 0);
}

TEST (EffectsChain, PrepareSizesItsScratchForTheLargestBlock)
{
    EffectsChain chain;
    // A rate of 0.5 falls back to 48 kHz, and the scratch holds the largest block plus 16 samples.
    chain.prepare (0.5, 4096);
    EXPECT_EQ (chain.sampleRate(), 48000.0);
    EXPECT_EQ (chain.scratchSize(), 4096 + 16);
}
} // namespace
} // namespace instrumentVoicesTest
} // namespace velmora

/*
 * Tests the macro oscillator voice by putting a recording engine in every model slot and then
 * checking what the voice does with those engines. All engines write to one shared journal, so the
 * tests can check output samples, how many blocks each engine renders, how parameters are clamped,
 * the order of calls, trigger words, bank delivery and allocations. Each test builds a
 * RecordedVoice, calls prepare with a sample rate, renders with a model index and reads the
 * engines' logs. Output is compared exactly against engineSample, the known sample value the
 * recording engine is expected to produce.
 */
#include "engine/models/MacroOscillatorVoice.h"
#include "engine/models/ModelInfo.h"
#include "support/AllocationCounter.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>

namespace velmora
{
namespace macroOscillatorVoiceTest
{
namespace
{
using test::RecordingEngine;
using Call = RecordingEngine::Call;
// Used as hostile input for sample rates and for model parameters.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Returns a 4096-byte bank filled with one value, so two banks filled with different values show
// which one reached the six-op engine.
std::array<std::uint8_t, 4096> filledBank (std::uint8_t value)
{
    std::array<std::uint8_t, 4096> bank;
    bank.fill (value);
    return bank;
}

// A voice whose every model slot holds a recording engine sharing one journal.
struct RecordedVoice
{
    // Gives each engine its model index as id and the shared journal, then installs it in the
    // voice's slot for that model.
    RecordedVoice()
    {
        for (int m = 0; m < kVoiceModelCount; ++m)
        {
            engines[(size_t) m].id = m;
            engines[(size_t) m].journal = &journal;
            voice.setEngineForTesting (m, &engines[(size_t) m]);
        }
    }

    // Fills the buffer with 99 first, so any sample the voice leaves unwritten shows up as 99
    // rather than as a plausible zero.
    std::vector<float> render (int count, int model, float harmonics = 0.5f, float timbre = 0.5f, float morph = 0.5f, float note = 60.0f)
    {
        std::vector<float> out ((size_t) count, 99.0f);
        voice.render (out.data(), count, model, harmonics, timbre, morph, note);
        return out;
    }

    RecordingEngine& engine (int model) { return engines[(size_t) model]; }

    // Pairs each engine id with the call it received, in arrival order across all engines.
    std::vector<std::pair<int, Call>> journal;
    std::array<RecordingEngine, kVoiceModelCount> engines;
    // Declared after the engines and the journal, so it is destroyed before them.
    MacroOscillatorVoice voice;
};

// Gives the k-th engine sample the tests expect, counted from 0 across blocks: k = 0 gives 1/1024
// and k = 23 gives 24/1024.
float engineSample (int k) { return (float) (k + 1) / 1024.0f; }

TEST (MacroOscillatorVoice, At48kHzEachOutputSampleIsTheNextEngineSampleTimesTheModelGain)
{
    RecordedVoice v;
    v.voice.prepare (48000.0);
    std::vector<float> out;
    for (int call : { 1, 37, 500, 3, 200 })
    {
        // The call sizes 1, 37, 500, 3 and 200 add up to 741 samples, so block boundaries fall in
        // the middle of calls.
        const auto piece = v.render (call, 2);
        out.insert (out.end(), piece.begin(), piece.end());
    }
    for (int k = 0; k < (int) out.size(); ++k)
        ASSERT_EQ (out[(size_t) k], kModelTable[2].gain * engineSample (k)) << k;
    // 741 + 28 = 769, and 769 / 24 allows at most 32 blocks, while 31 blocks already cover 744
    // samples, so at most one extra block is read ahead.
    EXPECT_LE (v.engine (2).blocksRendered * 24, (int) out.size() + 24 + 4) << "blocks are rendered only when needed";
}

TEST (MacroOscillatorVoice, CallerRatesChangeOnlyHowFastTheEngineStreamIsRead)
{
    // Builds a fresh voice each time and counts the blocks model 0 rendered for one render call.
    auto blocksAfter = [] (double rate, int samples) {
        RecordedVoice v;
        v.voice.prepare (rate);
        v.render (samples, 0);
        return v.engine (0).blocksRendered;
    };
    // One engine block serves 48 output samples at 96 kHz.
    for (int k : { 1, 5, 20, 100 })
        EXPECT_EQ (blocksAfter (96000.0, 48 * k), blocksAfter (48000.0, 24 * k)) << k;
    // 4800 output samples at 96 kHz read 2400 engine samples, which is exactly 100 blocks; the one
    // extra block is the read-ahead.
    EXPECT_EQ (blocksAfter (96000.0, 4800), 101);

    RecordedVoice v;
    v.voice.prepare (96000.0);
    const auto out = v.render (400, 0);
    const float gain = kModelTable[0].gain;
    // Even output indexes land exactly on engine samples, e.g. output 10 equals engine sample 5.
    for (int i = 0; i < 400; i += 2)
        ASSERT_EQ (out[(size_t) i], gain * engineSample (i / 2)) << i;
    // Halfway between two points of a straight line the cubic is exact too.
    for (int i = 3; i < 399; i += 2)
        ASSERT_NEAR (out[(size_t) i], gain * 0.5f * (engineSample (i / 2) + engineSample (i / 2 + 1)), 1e-6) << i;

    // Rates a host or a damaged state may report act as 48000.
    RecordedVoice reference;
    reference.voice.prepare (48000.0);
    const auto expected = reference.render (300, 0);
    // Zero, 1, negative and non-finite rates each get a fresh voice and must match the 48 kHz
    // output sample for sample.
    for (double rate : { 0.0, 1.0, -44100.0, (double) nan, (double) inf, -(double) inf })
    {
        RecordedVoice odd;
        odd.voice.prepare (rate);
        EXPECT_EQ (odd.render (300, 0), expected) << rate;
    }
}

TEST (MacroOscillatorVoice, WritesZerosBeforePrepareWithoutABankForModel16AndNothingForEmptyCalls)
{
    RecordedVoice v;
    EXPECT_EQ (v.render (50, 0), std::vector<float> (50, 0.0f)) << "before prepare";
    v.voice.prepare (48000.0);
    EXPECT_EQ (v.render (50, 16), std::vector<float> (50, 0.0f)) << "model 16 without a bank";
    EXPECT_EQ (v.render (50, 20), std::vector<float> (50, 0.0f)) << "20 is model 16";
    EXPECT_EQ (v.engine (16).count (Call::render), 0);
    // A count of zero writes nothing.
    EXPECT_EQ (v.render (0, 0), std::vector<float>());
    std::vector<float> untouched (4, 99.0f);
    // A negative count must leave all four 99s in place and must not make engine 0 render.
    v.voice.render (untouched.data(), -5, 0, 0.5f, 0.5f, 0.5f, 60.0f);
    EXPECT_EQ (untouched, std::vector<float> (4, 99.0f));
    EXPECT_EQ (v.engine (0).count (Call::render), 0);

    const auto bank = filledBank (3);
    v.voice.loadFmBank (bank.data());
    // Once a bank is loaded, model 16 plays and its first sample is its gain times engine sample
    // 0.
    const auto out = v.render (24, 16);
    EXPECT_EQ (out[0], kModelTable[16].gain * engineSample (0)) << "with a bank model 16 plays";
}

TEST (MacroOscillatorVoice, ClampsModelsAndReplacesHostileParameters)
{
    struct Case
    {
        int model;
        float harmonics, timbre, morph, note;
        int renderedModel;
        ModelParams expected;
    };
    // Expected fields run trigger, note, timbre, morph, harmonics, accent. Finite values out of
    // range clamp (harmonics -2 to 0, note 1e30 to 127), while NaN and infinities fall back to
    // 0.5, or 60 for the note. Some models also shift the note, e.g. model 9 turns 70 into 57.988.
    const std::vector<Case> cases {
        { -3, 0.2f, 0.3f, 0.4f, 64.0f, 0, { 2, 64.0f - 0.047f, 0.3f, 0.4f, 0.2f, 0.8f } },
        { INT_MIN, 0.2f, 0.3f, 0.4f, 64.0f, 0, { 2, 64.0f - 0.047f, 0.3f, 0.4f, 0.2f, 0.8f } },
        { 20, 0.5f, 0.5f, 0.5f, 60.0f, 16, { 0, 60.0f, 0.5f, 0.5f, 0.5f, 0.8f } },
        { INT_MAX, 0.5f, 0.5f, 0.5f, 60.0f, 16, { 0, 60.0f, 0.5f, 0.5f, 0.5f, 0.8f } },
        { 3, 1.7f, inf, -inf, nan, 3, { 2, 60.0f, 0.5f, 0.5f, 1.0f, 0.8f } },
        { 3, -2.0f, 1e30f, -1e30f, 1e30f, 3, { 2, 127.0f, 1.0f, 0.0f, 0.0f, 0.8f } },
        { 3, nan, nan, nan, -5.0f, 3, { 2, 0.0f, 0.5f, 0.5f, 0.5f, 0.8f } },
        { 9, 0.5f, 0.5f, 0.5f, 70.0f, 9, { 2, 57.988f, 0.5f, 0.5f, 0.5f, 0.8f } },
        { 4, 0.5f, 0.5f, 0.5f, 69.0f, 4, { 2, 69.0f - 0.071f, 0.5f, 0.5f, 0.5f, 0.8f } },
        { 14, 0.5f, 0.5f, 0.5f, 40.0f, 14, { 0, 40.0f - 0.016f, 0.5f, 0.5f, 0.5f, 0.8f } },
    };
    const auto bank = filledBank (1);
    for (const auto& c : cases)
    {
        RecordedVoice v;
        v.voice.loadFmBank (bank.data());
        v.voice.prepare (48000.0);
        // Ten samples make the engine render exactly one block, so there is exactly one set of
        // params to check.
        v.voice.render (std::vector<float> (10).data(), 10, c.model, c.harmonics, c.timbre, c.morph, c.note);
        const auto params = v.engine (c.renderedModel).renderedParams();
        ASSERT_EQ (params.size(), 1u) << c.model;
        EXPECT_EQ (params[0].trigger, c.expected.trigger) << c.model;
        EXPECT_FLOAT_EQ (params[0].note, c.expected.note) << c.model << " " << c.note;
        EXPECT_EQ (params[0].timbre, c.expected.timbre) << c.model;
        EXPECT_EQ (params[0].morph, c.expected.morph) << c.model;
        EXPECT_EQ (params[0].harmonics, c.expected.harmonics) << c.model;
        EXPECT_EQ (params[0].accent, c.expected.accent) << c.model;
    }

    RecordedVoice v;
    v.voice.prepare (48000.0);
    // Accent 0.3 passes through unchanged, 7 clamps to 1 and NaN becomes 0.5.
    for (auto [accent, expected] : std::vector<std::pair<float, float>> { { 0.3f, 0.3f }, { 7.0f, 1.0f }, { nan, 0.5f } })
    {
        v.voice.noteOn (50, accent);
        v.render (24, 0, 0.5f, 0.5f, 0.5f, 51.0f);
        EXPECT_EQ (v.engine (0).renderedParams().back().accent, expected) << accent;
    }
}

TEST (MacroOscillatorVoice, DrivesItsEnginesInTheInterfacesOrder)
{
    RecordedVoice v;
    const auto bank = filledBank (5);
    v.voice.loadFmBank (bank.data());
    v.voice.prepare (48000.0);
    // After prepare, each engine gets init, loadUserData and reset in that order. The six-op
    // engine skips its loadUserData there and gets it after all engines, carrying the bank.
    std::vector<std::pair<int, Call>> expected;
    for (int m = 0; m < kVoiceModelCount; ++m)
    {
        expected.emplace_back (m, Call::init);
        if (m != kSixOpModel)
            expected.emplace_back (m, Call::loadUserData);
        expected.emplace_back (m, Call::reset);
    }
    expected.emplace_back (kSixOpModel, Call::loadUserData);
    EXPECT_EQ (v.journal, expected);
    for (int m = 0; m < kVoiceModelCount; ++m)
    {
        // Each arena is empty and holds 32768 bytes when init runs.
        const auto& arena = v.engine (m).arenaAtInit;
        EXPECT_EQ (arena.next, arena.base);
        EXPECT_EQ (arena.free, 32768u);
        EXPECT_EQ (arena.size, 32768u);
        if (m > 0)
        {
            EXPECT_EQ (arena.base, v.engine (m - 1).arenaAtInit.base + 32768) << "engine m owns bytes m * 32768 on";
        }
        if (m != kSixOpModel)
        {
            // log[1] is the loadUserData entry, and for these engines it carries no data.
            EXPECT_EQ (v.engine (m).log[1].data, nullptr) << m;
        }
    }
    const auto& sixOpLoad = v.engine (kSixOpModel).log.back();
    ASSERT_NE (sixOpLoad.data, nullptr);
    EXPECT_TRUE (std::equal (bank.begin(), bank.end(), sixOpLoad.data));

    // One reset per switch and after a voice reset; the model that is not selected never renders.
    v.journal.clear();
    // The model sequence 0, 0, 2, 2, 0, then a voice reset, then 0 gives engine 0 three resets
    // beyond prepare's and engine 2 one.
    v.render (100, 0);
    v.render (100, 0);
    v.render (100, 2);
    v.render (30, 2);
    v.render (100, 0);
    v.voice.reset();
    v.render (100, 0);
    EXPECT_EQ (v.engine (0).count (Call::reset), 1 + 3);
    EXPECT_EQ (v.engine (2).count (Call::reset), 1 + 1);
    const std::vector<Call> prepared { Call::init, Call::loadUserData, Call::reset };
    // Here the bank load comes after the reset, because the bank was unpacked after every engine
    // had been prepared.
    const std::vector<Call> preparedWithBank { Call::init, Call::reset, Call::loadUserData };
    for (int m = 0; m < kVoiceModelCount; ++m)
    {
        if (m != 0 && m != 2)
        {
            EXPECT_EQ (v.engine (m).calls(), m == kSixOpModel ? preparedWithBank : prepared) << m;
        }
    }
    for (const auto& [model, call] : v.journal)
    {
        if (call == Call::render)
        {
            EXPECT_TRUE (model == 0 || model == 2);
        }
    }
    // Every reset in the journal comes before the first render of its engine after a switch.
    EXPECT_EQ (v.journal.front(), std::make_pair (0, Call::reset));
    for (const auto& e : v.engine (0).log)
    {
        if (e.call == Call::render)
        {
            // Engine 0 renders blocks of 24 samples whatever count the caller asks for (100 or
            // 30).
            EXPECT_EQ (e.size, 24u);
        }
    }
}

TEST (MacroOscillatorVoice, TriggerWordsFollowTheGateForPercussiveModelsOnly)
{
    const auto bank = filledBank (0);
    for (int m = 0; m < kVoiceModelCount; ++m)
    {
        RecordedVoice v;
        v.voice.loadFmBank (bank.data());
        v.voice.prepare (48000.0);
        v.render (24, m); // two blocks before any note: the voice reads ahead
        v.voice.noteOn (60, 0.9f);
        v.render (24 * 3, m);
        v.voice.noteOff();
        v.render (24 * 2, m);
        std::vector<int> words;
        for (const auto& p : v.engine (m).renderedParams())
            words.push_back (p.trigger);
        // 144 samples plus one block of read-ahead make 7 blocks. Percussive models get 5 on the
        // first block after noteOn, 4 while the gate holds and 0 otherwise; other models always
        // get 2.
        const std::vector<int> expected = kModelTable[(size_t) m].percussive ? std::vector<int> { 0, 0, 5, 4, 4, 0, 0 }
                                                                             : std::vector<int> (7, 2);
        EXPECT_EQ (words, expected) << m;
    }
    for (int m : { 14, 15, 16 })
        EXPECT_TRUE (kModelTable[(size_t) m].percussive);
}

TEST (MacroOscillatorVoice, APendingBankReachesTheSixOpEngineAtTheNextRenderOfAnyModel)
{
    RecordedVoice v;
    v.voice.prepare (48000.0);
    const auto first = filledBank (1), second = filledBank (2);
    v.voice.loadFmBank (first.data());
    v.voice.loadFmBank (second.data());
    // Rendering model 3 still delivers the pending bank to the six-op engine, which itself does
    // not render.
    v.render (10, 3);
    auto& sixOp = v.engine (kSixOpModel);
    ASSERT_EQ (sixOp.count (Call::loadUserData), 1) << "two loads before a render arrive once, the newest";
    EXPECT_TRUE (std::equal (second.begin(), second.end(), sixOp.log.back().data));
    EXPECT_EQ (sixOp.count (Call::render), 0);
    v.render (10, 3);
    // A second render does not send the bank again.
    EXPECT_EQ (sixOp.count (Call::loadUserData), 1);

    // A bank that arrives before prepare is unpacked there, and not again by the first render.
    RecordedVoice early;
    early.voice.loadFmBank (first.data());
    early.voice.prepare (44100.0);
    early.render (10, 0);
    EXPECT_EQ (early.engine (kSixOpModel).count (Call::loadUserData), 1);
}

TEST (MacroOscillatorVoice, TheAudioPathAllocatesNothing)
{
    MacroOscillatorVoice voice;
    const auto bank = filledBank (0);
    voice.loadFmBank (bank.data());
    voice.prepare (88200.0);
    // The io buffer is filled with 0.25 so the check after the loop can show the resonator left it
    // unchanged.
    std::vector<float> out (512), io (512, 0.25f);
    // Started after setup, so only allocations made inside the loop are counted.
    test::AllocationCounter allocations;
    // The model runs from -1 to kVoiceModelCount, so both out-of-range ends are exercised.
    for (int m = -1; m <= kVoiceModelCount; ++m)
    {
        voice.noteOn (60, 0.8f);
        voice.render (out.data(), 300, m, 0.3f, 0.6f, 0.9f, 48.0f);
        voice.setResonator (kResonatorOff);
        voice.processResonator (io.data(), (int) io.size());
        voice.noteOff();
        voice.render (out.data(), 200, m, 0.3f, 0.6f, 0.9f, 48.0f);
        voice.reset();
    }
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_EQ (io, std::vector<float> (512, 0.25f)) << "with the resonator off the insert leaves the signal alone";
}

} // namespace
} // namespace macroOscillatorVoiceTest
} // namespace velmora

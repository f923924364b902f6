/*
 * Checks the effects chain's parameter smoothing, stage fades, echo timing, mix law, block-size
 * guard, allocation-free processing and recovery from broken settings. Each test prepares its own
 * chain through `Prepared` and feeds it an `FxPatch` built from `quietPatch`, then drives it with
 * `process` directly or in chunks through `run`. Results are read from the output buffers and from
 * `smoothedPatch` and `spaceFade`.
 */
#include "engine/EffectsChain.h"

#include "support/AllocationCounter.h"
#include "support/DspTestKit.h"
#include "support/EffectStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora
{
namespace effectsChainTest
{
namespace
{
// At 48 kHz, 10 ms is 480 samples and 0.75 s is 36000 samples, which are the counts the tests
// below check.
constexpr double kRate = 48000.0;

// Every stage off, the output stage transparent for quiet signals (flat shelves, limiter idle).
FxPatch quietPatch()
{
    FxPatch p;
    p.outputCeiling = 0.0f;
    return p;
}

// Runs the chain over both channels in chunks of `chunk` samples with the same record.
void run (EffectsChain& chain, test::Signal& left, test::Signal& right, const FxPatch& p, int chunk = 64)
{
    // The last chunk is shortened to what remains, so signals of any length are processed once
    // each, and both channels share the same offset.
    for (std::size_t start = 0; start < left.size(); start += (std::size_t) chunk)
        chain.process (left.data() + start, right.data() + start, (int) std::min<std::size_t> ((std::size_t) chunk, left.size() - start), p);
}

struct Prepared
{
    EffectsChain chain;
    // `prepare` runs in the constructor, so each test starts from a freshly prepared chain with a
    // maximum block of 512 unless stated.
    explicit Prepared (double rate = kRate, int maxBlock = 512) { chain.prepare (rate, maxBlock); }
};
} // namespace

TEST (EffectsChainTest, TheFirstChunkTakesEveryTargetAndLaterChunksGlideByTheirLength)
{
    Prepared p;
    FxPatch patch = quietPatch();
    patch.spaceDecay = 0.9f;   // 30 ms
    patch.echoWidth = 0.2f;    // 10 ms
    patch.swirlMix = 0.8f;     // 3 ms
    patch.outputLow = -4.0f;   // 10 ms
    test::Signal left (64, 0.0f), right = left;
    p.chain.process (left.data(), right.data(), 64, patch);
    // The first chunk after `prepare` jumps straight to every target, with no glide.
    EXPECT_EQ (p.chain.smoothedPatch().spaceDecay, 0.9f);
    EXPECT_EQ (p.chain.smoothedPatch().echoWidth, 0.2f);
    EXPECT_EQ (p.chain.smoothedPatch().swirlMix, 0.8f);
    EXPECT_EQ (p.chain.smoothedPatch().outputLow, -4.0f);

    // A 17-sample chunk moves each value by its time constant over 17 samples.
    FxPatch next = patch;
    next.spaceDecay = 0.1f;
    next.echoWidth = 1.0f;
    next.swirlMix = 0.0f;
    p.chain.process (left.data(), right.data(), 17, next);
    // This is a one-pole step over 17 samples. For `spaceDecay` with 30 ms: 48000 × 0.03 = 1440
    // samples, 1 − e^(−17/1440) ≈ 0.01174, so 0.9 − 0.8 × 0.01174 ≈ 0.8906.
    const auto moved = [] (float from, float to, double seconds)
    { return from + (to - from) * (float) (1.0 - std::exp (-17.0 / (kRate * seconds))); };
    EXPECT_NEAR (p.chain.smoothedPatch().spaceDecay, moved (0.9f, 0.1f, 0.03), 1.0e-6f);
    EXPECT_NEAR (p.chain.smoothedPatch().echoWidth, moved (0.2f, 1.0f, 0.01), 1.0e-6f);
    EXPECT_NEAR (p.chain.smoothedPatch().swirlMix, moved (0.8f, 0.0f, 0.003), 1.0e-6f);
    // Switches are taken as they come.
    EXPECT_EQ (p.chain.smoothedPatch().spaceOn, false);

    // After a reset the next chunk takes its targets directly again.
    p.chain.reset();
    p.chain.process (left.data(), right.data(), 17, next);
    // `reset` puts the chain back into the jump-to-target state of a fresh chain.
    EXPECT_EQ (p.chain.smoothedPatch().spaceDecay, 0.1f);
}

TEST (EffectsChainTest, AStageSwitchedOffFadesToTheDryPathIn480Samples)
{
    // Space at full mix with a long tail: after the switch its tail is still heard for 10 ms, then
    // the chain gives back the input exactly.
    Prepared p;
    FxPatch on = quietPatch();
    on.spaceOn = true;
    on.spaceMix = 1.0f;
    auto left = test::noise (9600, 0.2, 3), right = test::noise (9600, 0.2, 4);
    run (p.chain, left, right, on);
    EXPECT_EQ (p.chain.spaceFade(), 1.0f);

    FxPatch off = on;
    off.spaceOn = false;
    const auto dry = test::noise (960, 0.2, 5);
    auto outLeft = dry, outRight = dry;
    run (p.chain, outLeft, outRight, off);
    int differing = 0;
    // Nearly all of the first 479 samples must still carry the tail; the margin of nine allows a
    // few to match the dry input by chance.
    for (int i = 0; i < 479; ++i)
        differing += outLeft[(size_t) i] != dry[(size_t) i] ? 1 : 0;
    EXPECT_GT (differing, 470);
    EXPECT_NE (outLeft[470], dry[470]);
    // From sample 480 on, the output must equal the input bit for bit, so the switched-off stage
    // adds nothing at all.
    for (std::size_t i = 480; i < dry.size(); ++i)
        ASSERT_EQ (outLeft[i], dry[i]) << i;
    EXPECT_EQ (p.chain.spaceFade(), 0.0f);
}

TEST (EffectsChainTest, TheEchoRepeatsAfterItsTime)
{
    // Sync "1/4." at 120 bpm is read as 0.75 s.
    Prepared p;
    FxPatch patch = quietPatch();
    patch.echoOn = true;
    patch.echoTime = 0.75f;
    patch.echoRepeats = 0.0f;
    patch.echoMix = 1.0f;
    patch.echoTape = 0.0f;
    test::Signal left (40000, 0.0f), right = left;
    left[0] = right[0] = 0.5f;
    run (p.chain, left, right, patch);
    // The search starts at sample 1000 to skip the impulse at 0. With no repeats, the loudest
    // later sample is the single echo.
    const auto loudest = std::max_element (left.begin() + 1000, left.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    // 0.75 s × 48000 = 36000 samples, with two samples of tolerance.
    EXPECT_NEAR (loudest - left.begin(), 36000, 2);
    EXPECT_GT (std::abs (*loudest), 0.05f);
}

TEST (EffectsChainTest, AnEqualPowerMixOverAnUnchangedSignalAddsThreeDecibels)
{
    // Swirl with depth 0 and no sweep leaves the signal as it is; the mix law then scales it.
    struct Case
    {
        float mix;
        double gain;
    };
    // The expected gains pin the mix law: at 0.5 the two equal paths sum to √2 ≈ 1.41421 (+3 dB),
    // and at either end one path alone gives 1.
    for (const auto& c : { Case { 0.5f, 1.41421356 }, Case { 0.0f, 1.0 }, Case { 1.0f, 1.0 } })
    {
        Prepared p;
        FxPatch patch = quietPatch();
        patch.swirlOn = true;
        patch.swirlDepth = 0.0f;
        patch.swirlSweep = 0.0f;
        patch.swirlMix = c.mix;
        test::Signal left (1024, 0.1f), right = left;
        run (p.chain, left, right, patch);
        EXPECT_NEAR (left.back(), 0.1 * c.gain, 1.0e-5) << c.mix;
        EXPECT_NEAR (right.back(), 0.1 * c.gain, 1.0e-5) << c.mix;
    }
}

TEST (EffectsChainTest, AChunkLongerThanTheWorkBuffersIsLeftAlone)
{
    // With a maximum block of 16, a 32-sample chunk is still processed but a 33-sample chunk is
    // passed through untouched.
    Prepared p (kRate, 16);
    FxPatch patch = quietPatch();
    patch.spaceOn = true;
    // The −20 dB ceiling ensures the processed chunk differs from its input.
    patch.outputCeiling = -20.0f;
    const auto input = test::noise (64, 1.0, 2);
    auto left = input, right = input;
    p.chain.process (left.data(), right.data(), 33, patch);
    EXPECT_EQ (left, input);
    p.chain.process (left.data(), right.data(), 32, patch);
    EXPECT_NE (left, input);
}

TEST (EffectsChainTest, EveryStageOnStaysFiniteUnderTheCeilingAndAllocatesNothing)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        Prepared p (rate, 512);
        auto patch = test::everyEffectStageOn();
        auto left = test::noise ((int) rate, 1.0, 1), right = test::noise ((int) rate, 1.0, 2);
        // Counts allocations from here on, so only the processing loop is measured, not the signal
        // setup.
        test::AllocationCounter allocations;
        for (std::size_t start = 0; start < left.size(); start += 64)
        {
            // 24000 is 375 chunks of 64, so onsets fall at 0 and 24000 (and at 48000 and 72000 at
            // 96 kHz).
            patch.onsetCount = start % 24000 == 0 ? 1 : 0;
            // Two quarter notes per second is a 120 bpm transport.
            patch.ppq = start / rate * 2.0;
            p.chain.process (left.data() + start, right.data() + start, (int) std::min<std::size_t> (64, left.size() - start), patch);
        }
        EXPECT_EQ (allocations.count(), 0) << rate;
        EXPECT_TRUE (test::allFinite (left));
        EXPECT_TRUE (test::allFinite (right));
        // The peak must stay at or under −0.3 dB (about 0.966 in linear terms).
        EXPECT_LE (test::peak (left), std::pow (10.0f, -0.3f / 20.0f));
        EXPECT_GT (test::rms (left), 0.01);
    }
}

TEST (EffectsChainTest, BrokenSettingsPassAndTheSoundComesBack)
{
    Prepared p;
    FxPatch normal;
    normal.spaceOn = normal.echoOn = normal.swirlOn = normal.ensembleOn = normal.mouthOn = true;
    normal.wobbleOn = normal.duckOn = normal.dirtOn = true;
    normal.dirtDrive = 0.4f;
    normal.playing = true;
    for (float broken : test::kBrokenValues)
    {
        FxPatch bad = normal;
        // Every listed float field gets the same broken value at once. The switches stay as in
        // `normal`, so each broken value reaches its stage.
        for (float FxPatch::*field : { &FxPatch::spaceDecay, &FxPatch::spaceMix, &FxPatch::spaceSize, &FxPatch::spaceTune,
                                       &FxPatch::echoTime, &FxPatch::echoRepeats, &FxPatch::swirlDepth, &FxPatch::swirlRate,
                                       &FxPatch::ensembleRate, &FxPatch::mouthVowel, &FxPatch::wobbleDepth, &FxPatch::duckRelease,
                                       &FxPatch::outputLow, &FxPatch::outputHigh, &FxPatch::outputCeiling, &FxPatch::dirtDrive })
            bad.*field = broken;
        auto left = test::noise (4800, 0.5, 3), right = left;
        run (p.chain, left, right, bad);
        ASSERT_TRUE (test::allFinite (left)) << broken;
        EXPECT_LE (test::peak (left), 1.0) << broken;
        left = test::noise (24000, 0.5, 4);
        right = left;
        run (p.chain, left, right, normal);
        ASSERT_TRUE (test::allFinite (left)) << broken;
        // The chain is never reset, so the last 4800 of the 24000 normal samples must be audible
        // again: recovery has to happen within 19200 samples. Each broken value also starts from
        // the state the previous one left behind.
        EXPECT_GT (test::rms (test::Signal (left.end() - 4800, left.end())), 0.01) << broken;
    }
}
} // namespace effectsChainTest
} // namespace velmora

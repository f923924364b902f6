/*
 * Tests compileFmAlgorithms and the renderer table kOperatorRenderers. Table rows are found by
 * operator count, source code and additive flag. The compile tests check that feedback chains are
 * grouped into single calls and that buses are written before they are read or added to. The
 * renderer tests rebuild the expected output by hand with a 32-bit phase accumulator and
 * sineAtPhase32. They cover amplitude ramping, clamping, phase modulation, feedback and chained
 * operators.
 */
#include "engine/dsp/Sine.h"
#include "engine/models/SixOpAlgorithms.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using namespace velmora;

// compileFmAlgorithms fills the table through its argument; the result is returned by value so
// each test starts from a fresh table.
CompiledFmAlgorithms compiled()
{
    CompiledFmAlgorithms calls;
    compileFmAlgorithms (calls);
    return calls;
}

// Scans up to the row whose operator count is 0. On a miss it records a failure and returns the
// first row, so the caller still gets a valid reference.
const OperatorRendererEntry& rendererRow (int operators, int sourceCode, bool additive)
{
    for (const auto* row = kOperatorRenderers; row->operators != 0; ++row)
        if (row->operators == operators && row->sourceCode == sourceCode && row->additive == additive)
            return *row;
    ADD_FAILURE() << "no renderer";
    return kOperatorRenderers[0];
}

TEST (SixOpAlgorithms, CompileGroupsTheFeedbackChainsAndRunsEveryOtherOperatorAlone)
{
    const auto calls = compiled();
    for (int a = 0; a < kSixOpAlgorithmCount; ++a)
    {
        SCOPED_TRACE (a + 1);
        std::vector<int> sizes;
        // j advances by each call's operator count, so only the call at the first operator of a
        // group is read.
        for (int j = 0; j < kSixOpOperators;)
        {
            const auto& call = calls[(std::size_t) a][(std::size_t) j];
            ASSERT_NE (call.render, nullptr) << "operator index " << j << " has no call";
            sizes.push_back (call.operators);
            j += call.operators;
        }
        // Algorithm 4 (index 3) groups three operators then runs three alone; algorithm 6 (index
        // 5) groups two then four; every other algorithm runs six single calls.
        std::vector<int> expected (6, 1);
        if (a == 3)
            expected = { 3, 1, 1, 1 };
        else if (a == 5)
            expected = { 2, 1, 1, 1, 1 };
        EXPECT_EQ (sizes, expected);
    }
    EXPECT_EQ (calls[3][0].render, (rendererRow (3, 2, true).render));
    EXPECT_EQ (calls[5][0].render, (rendererRow (2, 1, true).render));
    EXPECT_EQ (calls[0][0].render, (rendererRow (1, 0, false).render)) << "algorithm 1: operator 6 feeds itself back";
    EXPECT_EQ (calls[31][0].render, (rendererRow (1, 0, true).render));
    EXPECT_EQ (calls[31][1].render, (rendererRow (1, kRendererSourceNone, true).render));
}

TEST (SixOpAlgorithms, EveryModulationBusIsReplacedBeforeItIsReadOrAddedTo)
{
    const auto calls = compiled();
    for (int a = 0; a < kSixOpAlgorithmCount; ++a)
    {
        SCOPED_TRACE (a + 1);
        const auto& op = kSixOpAlgorithms[(std::size_t) a];
        std::array<bool, 3> written { true, false, false }; // the output bus holds the carry
        int feedbackSources = 0, feedbackReaders = 0;
        for (int j = 0; j < kSixOpOperators;)
        {
            const auto& call = calls[(std::size_t) a][(std::size_t) j];
            // The last operator of a group decides whether the group adds to its output bus or
            // replaces it.
            const auto last = op[(std::size_t) (j + call.operators - 1)];
            if (call.inputBus == 1 || call.inputBus == 2)
            {
                EXPECT_TRUE (written[(std::size_t) call.inputBus]) << "bus " << call.inputBus << " read first";
            }
            ASSERT_LE (call.outputBus, 2);
            // Adding to a bus that no earlier call wrote would sum stale data, so an additive
            // group needs its output bus already written.
            if (opcodeAdditive (last))
            {
                EXPECT_TRUE (written[(std::size_t) call.outputBus]) << "bus " << call.outputBus << " added to first";
            }
            written[(std::size_t) call.outputBus] = true;
            j += call.operators;
        }
        for (const auto o : op)
        {
            feedbackSources += opcodeFeedbackSource (o) ? 1 : 0;
            feedbackReaders += opcodeSource (o) == kSourceFeedback ? 1 : 0;
        }
        // Each algorithm has exactly one operator that is a feedback source and one that reads
        // feedback.
        EXPECT_EQ (feedbackSources, 1);
        EXPECT_EQ (feedbackReaders, 1);
    }
}

// A modulation in cycles as the renderers turn it into a phase offset: through a float of 2^26
// steps per cycle, so a reference made another way would drift apart through the feedback.
std::uint32_t offsetOf (float m)
{
    // Scales m + 32 by 2^26, truncates, then multiplies by 64 to reach (m + 32) × 2^32. The 32
    // added cycles vanish when the result wraps to 32 bits. The shift keeps the value positive for
    // m ≥ −32, so truncation rounds down. For m = 0.25 the result is 0x40000000.
    return (std::uint32_t) ((std::int64_t) ((m + 32.0f) * 67108864.0f) * 64);
}

// One unmodulated operator rendered alone, replacing the output.
std::vector<float> renderAlone (FmOperator& op, float frequency, float target, int n, int sourceCode = kRendererSourceNone,
                                const float* input = nullptr)
{
    std::vector<float> out ((std::size_t) n, 0.0f);
    FmFeedback feedback;
    // The arguments are operators, frequencies, targets, feedback, feedback amount, input, output
    // and count. The non-additive row overwrites the output.
    rendererRow (1, sourceCode, false).render (&op, &frequency, &target, feedback, 0, input, out.data(), n);
    return out;
}

TEST (SixOpAlgorithms, TheAmplitudeRampsFromTheLastTargetAndReachesTheNextAfterTheCall)
{
    FmOperator op;
    const float f = 0.01f;
    const auto first = renderAlone (op, f, 1.0f, 48);
    // The amplitude starts at 0 and ramps linearly: sample i uses phase (i + 1) × inc and
    // amplitude i / 48, so sample 0 is silent.
    EXPECT_EQ (first[0], 0.0f);
    const float last = sineAtPhase32 (48u * (std::uint32_t) (0.01 * 4294967296.0));
    EXPECT_NEAR (first[47], last * 47.0f / 48.0f, 1e-6f);
    // After the call the operator's amplitude equals the target.
    EXPECT_EQ (op.amplitude, 1.0f);
    const auto second = renderAlone (op, f, 1.0f, 48);
    EXPECT_NEAR (second[0], sineAtPhase32 (49u * (std::uint32_t) (0.01 * 4294967296.0)), 1e-6f) << "the next render starts at 1";
}

TEST (SixOpAlgorithms, FrequencyAndAmplitudeAreHeldToTheirLimits)
{
    FmOperator a, b;
    a.amplitude = b.amplitude = 4.0f;
    // Frequency 0.7 is held to 0.5 and target 10 to 4, so both operators render and advance their
    // phase identically.
    EXPECT_EQ (renderAlone (a, 0.7f, 10.0f, 48), renderAlone (b, 0.5f, 4.0f, 48));
    EXPECT_EQ (a.amplitude, 4.0f);
    EXPECT_EQ (a.phase, b.phase);
}

TEST (SixOpAlgorithms, AModulationOfWholeCyclesLeavesTheOperatorAsItWas)
{
    FmOperator plain, modulated;
    plain.amplitude = modulated.amplitude = 1.0f;
    const std::vector<float> oneCycle (48, 1.0f), quarter (48, 0.25f);
    const auto reference = renderAlone (plain, 0.013f, 1.0f, 48);
    EXPECT_EQ (renderAlone (modulated, 0.013f, 1.0f, 48, kRendererSourceBus, oneCycle.data()), reference);
    // Resets the phase, then restores the amplitude so the second render also skips the ramp.
    modulated = {};
    modulated.amplitude = 1.0f;
    const auto shifted = renderAlone (modulated, 0.013f, 1.0f, 48, kRendererSourceBus, quarter.data());
    const std::uint32_t inc = (std::uint32_t) (0.013 * 4294967296.0);
    // A quarter-cycle modulation adds 2^30 to the phase; sample 9 runs at phase 10 × inc.
    EXPECT_NEAR (shifted[9], sineAtPhase32 (10u * inc + 0x40000000u), 1e-6f);
}

TEST (SixOpAlgorithms, FeedbackIsTheSumOfTheLastTwoOutputsScaledByTheAmount)
{
    for (int amount : { 0, 1, 7 })
    {
        SCOPED_TRACE (amount);
        FmOperator op;
        op.amplitude = 1.0f;
        FmFeedback feedback { 0.5f, 0.25f };
        const float f = 0.02f, target = 1.0f;
        std::vector<float> out (4, 0.0f);
        rendererRow (1, 0, false).render (&op, &f, &target, feedback, amount, nullptr, out.data(), 4);
        // The feedback scale is 2^amount / 512: amount 1 gives 1/256 and 7 gives 0.25; amount 0
        // turns feedback off.
        const float scale = amount == 0 ? 0.0f : (float) (1 << amount) / 512.0f;
        const std::uint32_t inc = (std::uint32_t) (0.02 * 4294967296.0);
        float latest = 0.5f, previous = 0.25f;
        std::uint32_t phase = 0;
        for (int i = 0; i < 4; ++i)
        {
            phase += inc;
            const float m = (latest + previous) * scale;
            const float y = sineAtPhase32 (phase + offsetOf (m));
            EXPECT_NEAR (out[(std::size_t) i], y, 2e-6f);
            previous = latest;
            latest = y;
        }
        // After the call the feedback state holds the last two outputs, ready for the next block.
        EXPECT_NEAR (feedback.latest, latest, 2e-6f);
        EXPECT_NEAR (feedback.previous, previous, 2e-6f);
    }
}

TEST (SixOpAlgorithms, AChainAddsItsLastOperatorWhichModulatedByTheOthersFeedsTheFirst)
{
    std::array<FmOperator, 3> ops {};
    for (auto& o : ops)
        o.amplitude = 0.5f;
    const std::array<float, 3> f { 0.01f, 0.02f, 0.03f }, targets { 0.5f, 0.5f, 0.5f };
    FmFeedback feedback;
    // The output starts at 1 so the test can see that the chain adds to it rather than replacing
    // it.
    std::vector<float> out (8, 1.0f);
    // Amplitudes already equal their targets, so no ramp applies. Amount 7 gives the 0.25 feedback
    // scale used below.
    rendererRow (3, 2, true).render (ops.data(), f.data(), targets.data(), feedback, 7, nullptr, out.data(), 8);

    std::array<std::uint32_t, 3> phase {};
    float latest = 0.0f, previous = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        // Feedback from the last operator's two previous outputs modulates the first operator.
        // Each later operator is modulated by the previous one's output times its 0.5 amplitude.
        float m = (latest + previous) * 0.25f;
        for (std::size_t k = 0; k < 3; ++k)
        {
            phase[k] += (std::uint32_t) ((double) f[k] * 4294967296.0);
            m = sineAtPhase32 (phase[k] + offsetOf (m)) * 0.5f;
        }
        EXPECT_NEAR (out[(std::size_t) i], 1.0f + m, 1e-5f) << i;
        previous = latest;
        latest = m;
    }
}
} // namespace

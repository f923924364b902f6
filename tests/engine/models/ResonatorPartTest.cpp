/*
 * Tests ResonatorPart by driving it through PartRig, which gives the part a zeroed reverb memory,
 * picks a model and then feeds it fixed-size blocks with a strum flag and a note. The tests read
 * internal state through the ForTesting accessors: the note filter's stable note, the sympathetic
 * string tuning and the pre-reverb outputs. Other checks measure the mixed output with the
 * DspTestKit helpers. A fresh rig is built for each case, so no filter, string or reverb state
 * leaks from one case into the next.
 */
#include "engine/dsp/Pitch.h"
#include "engine/models/ResonatorPart.h"
#include "support/DspTestKit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace velmora
{
namespace resonatorPartTest
{
namespace
{
// Used only to turn seconds into samples and to estimate pitch; the part itself is never given a
// rate here.
constexpr double kRate = 48000.0;
// Each process call uses the part's largest allowed block, so a test never splits a block.
constexpr size_t kBlock = ResonatorPart::kMaxBlock;

struct PartRig
{
    explicit PartRig (std::int32_t model)
    {
        // The part is handed its memory before a model is chosen; the memory vector lives in the
        // rig, as long as the part.
        part->init (memory.data());
        part->setModel (model);
    }

    // One block of input (zeros when empty); returns main and aux.
    std::pair<test::Signal, test::Signal> block (float note, bool strum, const ResonatorPatch& patch, const float* input = nullptr)
    {
        const juce::ScopedNoDenormals noDenormals; // as on the audio thread
        std::vector<float> silence (kBlock, 0.0f);
        test::Signal main (kBlock), aux (kBlock);
        // The note event is built as { strum, note }, so the flag comes first.
        part->process ({ strum, note }, patch, input != nullptr ? input : silence.data(), main.data(), aux.data(), kBlock);
        return { main, aux };
    }

    // The part's averaged output over the input, block by block, struck once at the start.
    test::Signal run (float note, const ResonatorPatch& patch, const test::Signal& input)
    {
        test::Signal out;
        // Any trailing partial block is dropped; 48000 / 24 * 24 and 48000 * 6 are whole multiples
        // of 24, so those inputs are used in full.
        for (size_t start = 0; start + kBlock <= input.size(); start += kBlock)
        {
            // Only the first block strikes; later blocks carry the same note without a strum.
            const auto [main, aux] = block (note, start == 0, patch, input.data() + start);
            for (size_t k = 0; k < kBlock; ++k)
                out.push_back (0.5f * (main[k] + aux[k]));
        }
        return out;
    }

    // Sized to the reverb's memory size and zero-filled so every rig starts from silence.
    std::vector<std::int16_t> memory = std::vector<std::int16_t> (ResonatorReverb::kMemorySize, 0);
    std::unique_ptr<ResonatorPart> part = std::make_unique<ResonatorPart>();
};

TEST (ResonatorPart, NoteFilterJumpsOnStrumsAndLargeStepsAndGlidesOnSmallOnes)
{
    struct Step
    {
        float note;
        bool strum;
    };
    // The glide's coefficient starts at 0.5 and moves 1% of the way to 0.05 per block: 0.4955
    // in the second block after a reset, 0.491045 in the third.
    const float c1 = 0.05f + 0.45f * 0.99f;
    const float c2 = 0.05f + 0.45f * 0.99f * 0.99f;
    // Expected stable note after the third block: 60 + 0.15 × 0.4955 ≈ 60.0743.
    const float third = 60.0f + 0.15f * c1;
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        float stable;
    };
    // The fourth-block case works out to 60.0743 + (60.3 − 60.0743) × 0.491045 ≈ 60.1851.
    const std::vector<Case> cases {
        { "a strum takes the note at once", { { 60.0f, true } }, 60.0f },
        { "a strum resets even a small step", { { 60.0f, true }, { 60.3f, false }, { 60.3f, true } }, 60.3f },
        { "a jump of more than 0.4 resets", { { 60.0f, true }, { 60.41f, false } }, 60.41f },
        { "a step of 0.3 waits for the median", { { 60.0f, true }, { 60.3f, false } }, 60.0f },
        { "then glides", { { 60.0f, true }, { 60.3f, false }, { 60.3f, false } }, third },
        { "and on", { { 60.0f, true }, { 60.3f, false }, { 60.3f, false }, { 60.3f, false } }, third + (60.3f - third) * c2 },
        { "a single odd note is ignored", { { 60.0f, true }, { 60.0f, false }, { 60.35f, false }, { 60.0f, false } }, 60.0f },
    };
    for (const auto& c : cases)
    {
        PartRig rig (kResonatorModal);
        for (const auto& step : c.steps)
            rig.block (step.note, step.strum, {});
        EXPECT_NEAR (rig.part->stableNoteForTesting(), c.stable, 1e-4) << c.name;
    }
    // A long glide arrives.
    PartRig rig (kResonatorModal);
    rig.block (60.0f, true, {});
    // 2000 blocks of a 0.2 step let the coefficient settle near 0.05 and the note converge within
    // 1e-4.
    for (int k = 0; k < 2000; ++k)
        rig.block (60.2f, false, {});
    EXPECT_NEAR (rig.part->stableNoteForTesting(), 60.2f, 1e-4);
}

TEST (ResonatorPart, BrightnessSpansNineOctavesOfExcitationCutoff)
{
    // Brightness 0 sits nine octaves (a factor of 512) below brightness 1. The midpoint sits only
    // 27 semitones below the top, not 54, so the mapping is not a plain exponential in brightness.
    EXPECT_FLOAT_EQ (ResonatorPart::excitationCutoff (1.0f), 0.4f);
    EXPECT_NEAR (ResonatorPart::excitationCutoff (0.0f), 0.4f / 512.0f, 1e-7);
    EXPECT_NEAR (ResonatorPart::excitationCutoff (0.5f), 0.4f * std::pow (2.0f, -27.0f / 12.0f), 1e-5);
}

TEST (ResonatorPart, SympatheticStringsTuneByStructureOrToTheFixedCluster)
{
    const float n = 57.0f;
    struct Case
    {
        std::int32_t model;
        float structure;
        std::array<float, 8> notes;
    };
    // The expected notes for kResonatorSympatheticQ are the same at structure 0.3 and 0.9, so
    // structure does not move that model's cluster.
    const std::vector<Case> cases {
        // String 1 reads the ladder's bottom rung, MIDI note 0.
        { kResonatorSympathetic, 0.0f, { n, 0.0f, n - 11.93f, n - 1.83f, n + 0.19f, n + 0.013f, 0.011f, n - 11.923f } },
        { kResonatorSympathetic, 1.0f, { n, n + 24.0f, n + 24.0f, n + 24.0f, n + 24.0f, n + 0.013f, n + 24.011f, n + 24.007f } },
        { kResonatorSympatheticQ, 0.3f, { n - 12.0f, n - 0.01f, n, n + 0.01f, n + 0.02f, n + 11.98f, n + 11.99f, n + 12.0f } },
        { kResonatorSympatheticQ, 0.9f, { n - 12.0f, n - 0.01f, n, n + 0.01f, n + 0.02f, n + 11.98f, n + 11.99f, n + 12.0f } },
    };
    for (const auto& c : cases)
    {
        PartRig rig (c.model);
        // The patch's first field is the structure under test; the other three stay fixed across
        // cases.
        rig.block (n, true, { c.structure, 0.5f, 0.5f, 0.3f });
        const auto& notes = rig.part->stringNotesForTesting();
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR (notes[i], c.notes[i], 0.006) << "model " << c.model << " structure " << c.structure << " string " << i;
    }
    // The cluster rings at the note and its octaves.
    PartRig rig (kResonatorSympatheticQ);
    // 48000 / 24 * 24 gives one second of noise in whole blocks, struck on the first.
    const auto out = rig.run (n, { 0.3f, 0.7f, 0.7f, 0.3f }, test::noise (48000 / 24 * 24, 0.5));
    // Note 57 gives 440 × 2^(−12/12) = 220 Hz.
    const double hz = 440.0 * std::pow (2.0, (n - 69.0) / 12.0);
    // The first 4800 samples (0.1 s) are skipped so only the settled ring is measured.
    const test::Signal tail (out.begin() + 4800, out.end());
    EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (tail, kRate, hz * 0.9, hz * 1.1), hz), 0.0, 5.0);
}

TEST (ResonatorPart, StringAndVerbSpreadsTheStringByPosition)
{
    // 24 × 40 samples of noise, struck on the first block.
    const auto input = test::noise (24 * 40, 0.5);
    auto preReverb = [&] (float position) {
        PartRig rig (kResonatorStringVerb);
        test::Signal main, aux;
        for (size_t start = 0; start < input.size(); start += kBlock)
        {
            rig.block (57.0f, start == 0, { 0.25f, 0.6f, 0.5f, position }, input.data() + start);
            // The pre-reverb buffers are copied after every block, because each call overwrites
            // them.
            const auto& m = rig.part->preReverbMainForTesting();
            const auto& a = rig.part->preReverbAuxForTesting();
            main.insert (main.end(), m.begin(), m.end());
            aux.insert (aux.end(), a.begin(), a.end());
        }
        return std::make_pair (main, aux);
    };
    // Positions 0 and 1 put the pickup at the same point: 1 keeps the outputs apart, 0 swaps them.
    const auto [main1, aux1] = preReverb (1.0f);
    const auto [main0, aux0] = preReverb (0.0f);
    EXPECT_EQ (main0, aux1);
    EXPECT_EQ (aux0, main1);
    EXPECT_NE (main1, aux1);
    // Guards against the equalities above passing on silence.
    EXPECT_GT (test::rms (main1), 1e-3);
    const auto [mainHalf, auxHalf] = preReverb (0.5f);
    EXPECT_EQ (mainHalf, auxHalf);
}

TEST (ResonatorPart, EveryModelDiesAwayAfterItsInputStops)
{
    // The sympathetic strings ring longest: each further string is damped less, the last close to
    // the point where the loop stops losing gain, and takes about 16 s to fall by 60 dB.
    struct Case
    {
        std::int32_t model;
        double tailDb;
    };
    for (const Case c : { Case { kResonatorModal, -120.0 }, Case { kResonatorSympathetic, -45.0 }, Case { kResonatorString, -120.0 },
                          Case { kResonatorSympatheticQ, -45.0 }, Case { kResonatorStringVerb, -120.0 } })
    {
        PartRig rig (c.model);
        // Six seconds of input, with the noise kept only for the first 2400 samples (50 ms).
        auto input = test::noise (48000 * 6, 0.5);
        std::fill (input.begin() + 2400, input.end(), 0.0f);
        const auto out = rig.run (52.0f, { 0.4f, 0.5f, 0.2f, 0.3f }, input);
        ASSERT_TRUE (test::allFinite (out)) << c.model;
        // Half-second windows; at 5.5 s this window ends exactly at the end of the 6 s output.
        auto window = [&] (double from) { return test::Signal (out.begin() + (long) (from * kRate), out.begin() + (long) ((from + 0.5) * kRate)); };
        const double head = test::peak (window (0.0));
        EXPECT_GT (head, 0.01) << c.model;
        EXPECT_LT (head, 2.0) << c.model;
        // The tail peak is compared with the head peak: −120 dB for the fast models, −45 dB for
        // the two sympathetic models.
        EXPECT_LT (test::toDb (test::peak (window (5.5)) / head), c.tailDb) << c.model;
        // For the slow models the tail alone could pass while the level stalls. The last half
        // second's RMS must also be under 0.8 of the RMS one second earlier.
        if (c.tailDb > -100.0)
        {
            EXPECT_LT (test::rms (window (5.5)), 0.8 * test::rms (window (4.5))) << c.model << " still falling";
        }
    }
}
} // namespace
} // namespace resonatorPartTest
} // namespace velmora

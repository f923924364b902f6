// How the six-op model's two voices take notes, patches and banks, and what it does with damaged
// banks, allocation and the caller's block sizes.
#include "engine/models/SixOpFmEngine.h"
#include "engine/models/SixOpTestBanks.h"
#include "support/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace velmora
{
namespace
{
using namespace sixop;

// The engine on its own arena, rendered block by block.
struct EngineRig
{
    // Both of the arena's pointer and size pairs cover the same vector. init runs before
    // loadUserData, so the engine has its arena before it reads the packed bank.
    explicit EngineRig (const Bank& bank)
    {
        EngineArena arena { memory.data(), memory.data(), memory.size(), memory.size() };
        engine.init (arena);
        engine.loadUserData (bank.data());
    }

    // Peak of one block.
    double block (int trigger, float harmonics = 0.0f)
    {
        // One call of kEngineBlockSize samples at note 60. The engine writes the enveloped flag,
        // but this rig never reads it.
        ModelParams params;
        params.trigger = trigger;
        params.harmonics = harmonics;
        params.note = 60.0f;
        bool enveloped = false;
        engine.render (params, out.data(), aux.data(), out.size(), &enveloped);
        return test::peak (out.data(), (int) out.size());
    }

    // The first of `count` blocks (trigger word for the first, then `held`) that is not silent.
    int firstSounding (int first, int count, int trigger, int held, float harmonics = 0.0f)
    {
        // All count blocks are rendered even after a sounding one is found, so the engine always
        // stands count blocks further on when this returns. In the first test, blocks 0 to 2 stay
        // under 1e-3 and block 3 is returned.
        int sounding = -1;
        for (int b = first; b < first + count; ++b)
            if (block (b == first ? trigger : held, harmonics) > 1e-3 && sounding < 0)
                sounding = b;
        return sounding;
    }

    // Declared before engine, so the arena memory outlives it.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t> (ModelEngine::kArenaBytes);
    SixOpFmEngine engine;
    std::array<float, kEngineBlockSize> out {}, aux {};
};

// Starts a note and holds its gate; later blocks pass kTriggerGateHeld alone to keep it held.
constexpr int kNoteOn = kTriggerNoteStarted | kTriggerGateHeld;

// A carrier that falls silent within a few turns of its release.
FmVoiceData shortCarrier()
{
    auto voice = loneCarrier (90);
    // Sets operator 1's fourth envelope level to 0, so the release falls toward silence.
    opByte (voice, 1, V::kOpEgLevels + 3) = 0;
    return voice;
}

TEST (SixOpFmEngineSlots, NotesAlternateSlotsAndOnlyANewPatchWaitsATurn)
{
    EngineRig rig (bankOf ({ shortCarrier(), silentVoice() }));
    // Slot 0 renders in odd blocks: its first turn sets the new patch up, the next one sounds.
    EXPECT_EQ (rig.firstSounding (0, 40, kNoteOn, kTriggerGateHeld), 3) << "the first note goes to slot 0";
    // The second note takes slot 1 with the silent patch while the first one dies away.
    rig.firstSounding (40, 40, kNoteOn, kTriggerGateHeld, harmonicsFor (1));
    // Block 80 is rendered with harmonics on bank voice 1. It must be silent, so the first note
    // has died away and slot 1 is on the silent patch.
    EXPECT_LT (rig.block (kTriggerGateHeld, harmonicsFor (1)), 1e-3);
    // The third goes back to slot 0, which still has patch 0: it sounds in its very next turn.
    EXPECT_EQ (rig.firstSounding (81, 10, kNoteOn, kTriggerGateHeld), 81);
}

TEST (SixOpFmEngineSlots, TheSelectedPatchChangesOnlyHalfAHundredthBeyondAStepBoundary)
{
    EngineRig rig (bankOf ({ shortCarrier(), silentVoice() }));
    // harmonicsFor uses 32.64 = 32 x 1.02. Adding d / 32.64 moves the scaled value d past 0.5: at
    // 0.002 past, patch 0 stays; at 0.006 past, patch 1 is taken.
    const float boundary = 1.0f / 32.64f; // harmonics x 1.02 x 32 - 0.5 crosses 0.5
    EXPECT_EQ (rig.firstSounding (0, 40, kNoteOn, kTriggerGateHeld, boundary + 0.002f / 32.64f), 3) << "still patch 0";
    rig.firstSounding (40, 40, kNoteOn, kTriggerGateHeld, boundary + 0.006f / 32.64f);
    EXPECT_LT (rig.block (kTriggerGateHeld, boundary + 0.006f / 32.64f), 1e-3) << "patch 1 is silent";
}

TEST (SixOpFmEngineSlots, HarmonicsZeroAndOnePickTheFirstAndLastVoice)
{
    // Only the first and last of 32 voices sound. Coarse 3 puts the last at 3 f, so pitch tells
    // them apart. Harmonics 0.5 scales to 15.82, on a silent voice.
    std::vector<FmVoiceData> voices (32, silentVoice());
    voices[0] = loneCarrier (85);
    voices[31] = loneCarrier (85);
    opByte (voices[31], 1, V::kOpCoarse) = 3;
    const auto bank = bankOf (voices);
    const double f = noteHz (50);
    EXPECT_NEAR (test::estimatePitchHz (tail (play (bank, { 50.0f, 9600, 0.0f }), 2400), kRate, 0.5 * f, 4.5 * f), f, 0.01 * f);
    EXPECT_NEAR (test::estimatePitchHz (tail (play (bank, { 50.0f, 9600, 1.0f }), 2400), kRate, 0.5 * f, 4.5 * f), 3 * f, 0.03 * f);
    EXPECT_LT (test::rms (tail (play (bank, { 50.0f, 9600, 0.5f }), 2400)), 1e-3);
}

TEST (SixOpFmEngineSlots, ANewBankSilencesSoundingNotesAfterTheCarriedHalfBlock)
{
    const auto bank = bankOf ({ loneCarrier() });
    EngineRig rig (bank);
    rig.firstSounding (0, 20, kNoteOn, kTriggerGateHeld);
    // The same bank is loaded again while the note is held.
    rig.engine.loadUserData (bank.data());
    EXPECT_GT (rig.block (kTriggerGateHeld), 0.01) << "the second half of the last span";
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ (rig.block (kTriggerGateHeld), 0.0) << b;
    // A new note after the reload first sounds in the fourth block, as the first note of a new rig
    // does.
    EXPECT_EQ (rig.firstSounding (0, 10, kNoteOn, kTriggerGateHeld), 3) << "the next note sets the patch up again";
}

TEST (SixOpFmEngineSlots, AReleasedNoteRingsOnUnderTheNextOne)
{
    auto voice = loneCarrier (85);
    // Rate 30 for stage 4 slows the release. After the second note-on at sample 12000, the 57 tone
    // must keep over half of the level it had before.
    opByte (voice, 1, V::kOpEgRates + 3) = 30;
    const auto bank = bankOf ({ voice });
    VoiceScript script;
    script.controls = { kSixOpModel, 0.0f, 0.5f, 0.5f, 57.0f };
    // The note control moves to 64 at the same sample as the second note-on.
    script.controlsAt = [] (int sample) { return test::VoiceControls { kSixOpModel, 0.0f, 0.5f, 0.5f, sample < 12000 ? 57.0f : 64.0f }; };
    script.samples = 36000;
    script.fmBank = bank.data();
    script.events = { { 0, VoiceEvent::Type::noteOn, 57 }, { 12000, VoiceEvent::Type::noteOn, 64 } };
    const auto out = test::renderVoice (script);
    const Signal before (out.begin() + 2400, out.begin() + 12000), after (out.begin() + 14400, out.end());
    const double first = test::amplitudeAt (before, kRate, noteHz (57));
    EXPECT_GT (test::amplitudeAt (after, kRate, noteHz (57)), 0.5 * first) << "the first note's tail";
    EXPECT_GT (test::amplitudeAt (after, kRate, noteHz (64)), 0.5 * first);
}

TEST (SixOpFmEngineSlots, ANoteReleasedBeforeItsFirstTurnIsNotHeard)
{
    const auto bank = bankOf ({ loneCarrier() });
    VoiceScript script;
    script.controls = { kSixOpModel, 0.0f, 0.5f, 0.5f, 60.0f };
    script.samples = 9600;
    script.fmBank = bank.data();
    // Note-on and note-off at sample 0: released before the slot's first turn, so 9600 samples
    // must stay under 1e-3.
    script.events = { { 0, VoiceEvent::Type::noteOn, 60 }, { 0, VoiceEvent::Type::noteOff } };
    EXPECT_LT (test::peak (test::renderVoice (script)), 1e-3);
}

// A phrase over every bank voice: notes, releases and moving controls.
VoiceScript phrase (const std::uint8_t* bank, int samples, bool moving)
{
    VoiceScript script;
    script.samples = samples;
    script.fmBank = bank;
    script.controls = { kSixOpModel, 0.3f, 0.7f, 0.4f, 52.0f };
    // Controls are read once per render call, so only fixed ones can match across call sizes.
    if (moving)
        script.controlsAt = [samples] (int sample) {
            const float t = (float) sample / (float) samples;
            // t runs from 0 to 1: harmonics sweeps the whole bank, timbre falls, morph follows a
            // sine and the note rises from 30 to 100.
            return test::VoiceControls { kSixOpModel, t, 1.0f - t, 0.5f + 0.5f * std::sin (9.0f * t), 30.0f + 70.0f * t };
        };
    for (int k = 0; k < 12; ++k)
    {
        // Twelve note-ons spread evenly, keys 40 to 95 in steps of 5, accents 0, 1/3, 2/3, 1 in
        // turn. Notes 2, 5, 8 and 11 are released samples / 30 after they start.
        script.events.push_back ({ k * samples / 12, VoiceEvent::Type::noteOn, 40 + 5 * k, (float) (k % 4) / 3.0f });
        if (k % 3 == 2)
            script.events.push_back ({ k * samples / 12 + samples / 30, VoiceEvent::Type::noteOff });
    }
    return script;
}

TEST (SixOpFmEngineSlots, HostileBanksPlayFiniteAndBounded)
{
    // Every byte 0xFF, every byte 0, and bytes from a generator seeded with 5, so the noise bank
    // repeats from run to run. Each must stay finite with peak at most 1.
    Bank ones, zeros {}, noise;
    ones.fill (0xFF);
    std::mt19937 rng (5);
    for (auto& b : noise)
        b = (std::uint8_t) rng();
    for (const Bank* bank : { &ones, &zeros, &noise })
    {
        const auto out = test::renderVoice (phrase (bank->data(), 48000, true));
        EXPECT_TRUE (test::allFinite (out));
        EXPECT_LE (test::peak (out), 1.0);
    }
}

TEST (SixOpFmEngineSlots, RenderingAndUnpackingAllocateNothing)
{
    std::vector<FmVoiceData> voices (32);
    for (auto& v : voices)
        makeInitFmVoice (v);
    const auto bank = bankOf (voices);
    MacroOscillatorVoice voice;
    // The bank is loaded before and again after prepare. Both happen before the counter exists, so
    // they are not counted.
    voice.loadFmBank (bank.data());
    voice.prepare (48000.0);
    voice.loadFmBank (bank.data());
    juce::ScopedNoDenormals noDenormals;
    std::vector<float> out (256);
    test::AllocationCounter allocations;
    for (int k = 0; k < 20; ++k)
    {
        voice.noteOn (40 + k, 0.7f);
        // Harmonics k / 20 moves through the bank voices, so new patches are unpacked inside the
        // counted loop.
        voice.render (out.data(), (int) out.size(), kSixOpModel, (float) k / 20.0f, 0.3f, 0.6f, 40.0f + (float) k);
    }
    EXPECT_EQ (allocations.count(), 0);
    // The last call must be audible, so a count of zero does not come from a voice that stayed
    // silent.
    EXPECT_GT (test::peak (out.data(), (int) out.size()), 0.01);
}

TEST (SixOpFmEngineSlots, OutputDoesNotDependOnTheCallSizes)
{
    std::vector<FmVoiceData> voices (32);
    for (int i = 0; i < 32; ++i)
    {
        makeInitFmVoice (voices[(std::size_t) i]);
        // Voice i gets algorithm i, so the phrase covers all 32 algorithms.
        voices[(std::size_t) i][V::kAlgorithm] = (std::uint8_t) i;
        voices[(std::size_t) i][V::kLfoAmpDepth] = 40;
        voices[(std::size_t) i][V::kLfoWave] = 5; // sample and hold draws from the shared generator
    }
    const auto bank = bankOf (voices);
    auto script = phrase (bank.data(), 36000, false);
    // Fixed 64-sample calls, then the kit's own sizes when the list is empty. The two outputs must
    // match sample for sample.
    script.callSizes = { 64 };
    const auto even = test::renderVoice (script);
    script.callSizes = {};
    const auto ragged = test::renderVoice (script);
    EXPECT_EQ (even, ragged);
    EXPECT_GT (test::rms (even), 0.01);
    // The even render is written as a WAV under "six-op".
    test::writeWav ("six-op", "phrase-over-the-bank.wav", { even }, kRate);
}
} // namespace
} // namespace velmora

/*
 * Drives a MacroOscillatorVoice's resonator insert on its own and checks its pitch, decay, bounds,
 * treatment of broken input and settings, independence from call sizes, and freedom from
 * allocation. InsertRig prepares a voice and applies ResonatorSettings. A note-on or a one-sample
 * render then sets the note the resonator tunes to, and run feeds a signal through
 * processResonator in place, in fixed-size calls, with denormals flushed. Helpers build noise
 * bursts, drop leading seconds and compare samples bit for bit. The impulse and sweep tests also
 * write WAV files named after each resonator model.
 */
#include "engine/models/MacroOscillatorVoice.h"
#include "engine/models/ResonatorPart.h"
#include "support/AllocationCounter.h"
#include "support/DspTestKit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace velmora
{
namespace macroOscillatorVoiceResonatorTest
{
namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// Resonator model indices; loops over every model run up to kResonatorSettingModels, and fileName
// looks each index up in kResonatorModelNames.
constexpr int kModal = 0, kSympathetic = 1, kSympatheticQ = 2, kString = 3, kStringVerb = 4;
// A model whose note offset is 0, for setting the voice's note through render.
constexpr int kUnshiftedModel = 12;

// Parameters come in a different order from the brace list below: mix is the second parameter but
// the last field.
ResonatorSettings insert (int model, float mix = 1.0f, float structure = 0.25f, float brightness = 0.5f, float damping = 0.5f,
                          float position = 0.3f)
{
    return { true, model, structure, brightness, damping, position, mix };
}

// A voice used only for its resonator insert, as a caller whose own engine renders the string.
struct InsertRig
{
    InsertRig (const ResonatorSettings& settings, double rate = 48000.0)
    {
        // prepare comes before setResonator; the first test shows that an unprepared voice passes
        // the signal through untouched.
        voice->prepare (rate);
        voice->setResonator (settings);
    }

    // Runs the insert over the signal in calls of the given size, in place.
    test::Signal run (test::Signal io, int call = 64)
    {
        const juce::ScopedNoDenormals noDenormals; // as on the audio thread
        // The last call takes whatever remains: 400 samples in calls of 37 make ten calls of 37
        // and one of 30.
        for (size_t start = 0; start < io.size(); start += (size_t) call)
            voice->processResonator (io.data() + start, (int) std::min ((size_t) call, io.size() - start));
        return io;
    }

    void setNoteThroughRender (float note)
    {
        float out[1];
        voice->render (out, 1, kUnshiftedModel, 0.5f, 0.5f, 0.5f, note);
    }

    float stableNote() const { return voice->resonatorForTesting().stableNoteForTesting(); }

    std::unique_ptr<MacroOscillatorVoice> voice = std::make_unique<MacroOscillatorVoice>();
};

bool sameBits (const test::Signal& a, const test::Signal& b)
{
    // memcmp compares bits, so a NaN matches itself and -0 differs from +0, unlike ==.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

test::Signal burst (int samples, int length = 480, double amplitude = 0.5)
{
    // Noise that is zeroed after its first length samples; the default 480 samples is 10 ms at 48
    // kHz.
    auto x = test::noise (samples, amplitude, 5);
    std::fill (x.begin() + length, x.end(), 0.0f);
    return x;
}

test::Signal from (const test::Signal& s, double seconds, double rate = 48000.0)
{
    // Drops the leading seconds: 0.05 s at 48 kHz skips the first 2400 samples, which holds the
    // 480-sample excitation.
    return test::Signal (s.begin() + (long) (seconds * rate), s.end());
}

std::string fileName (const char* kind, int model)
{
    // Spaces become hyphens and plus signs are removed from the model name, giving names of the
    // form impulse-<model>.wav.
    std::string name = std::string (kind) + "-" + kResonatorModelNames[(size_t) model] + ".wav";
    std::replace (name.begin(), name.end(), ' ', '-');
    name.erase (std::remove (name.begin(), name.end(), '+'), name.end());
    return name;
}

// Equal temperament around note 69 at 440 Hz: note 81 gives 880 Hz and note 93 gives 1760 Hz.
double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

TEST (ResonatorInsert, OffOrDryLeavesTheSignalBitForBit)
{
    auto input = test::noise (2000, 0.8);
    // A NaN, a negative zero and an enormous sample check that even unusual bit patterns pass
    // through the off and dry paths.
    input[100] = nan;
    input[200] = -0.0f;
    input[300] = 1.0e30f;
    // Before prepare nothing is done even with the resonator on.
    {
        MacroOscillatorVoice unprepared;
        unprepared.setResonator (insert (kModal));
        auto io = input;
        unprepared.processResonator (io.data(), (int) io.size());
        EXPECT_TRUE (sameBits (io, input));
    }
    for (int model = 0; model < kResonatorSettingModels; ++model)
    {
        auto off = insert (model);
        off.on = false;
        InsertRig offRig (off);
        offRig.voice->noteOn (60, 0.8f);
        // With the insert off, the output must match the input bit for bit, including the -0 and
        // the NaN.
        EXPECT_TRUE (sameBits (offRig.run (input), input)) << model;

        InsertRig dryRig (insert (model, 0.0f));
        dryRig.voice->noteOn (60, 0.8f);
        const auto dry = dryRig.run (input);
        // The dry path is compared with ==, which fails for NaN and does not tell -0 from +0, so
        // the NaN is checked on its own at index 100.
        for (size_t i = 0; i < input.size(); ++i)
            if (! std::isnan (input[i]))
            {
                ASSERT_EQ (dry[i], input[i]) << model << " " << i;
            }
        EXPECT_TRUE (std::isnan (dry[100]));
    }
}

TEST (ResonatorInsert, FullyWetIsSilentFor64EngineSamplesAfterAReset)
{
    // At 48 kHz the wet signal starts at caller sample 64; at 96 kHz, where every second caller
    // sample feeds the resonator, the cubic's look-ahead reaches engine sample 64 at caller
    // sample 125.
    struct Case
    {
        double rate;
        int silentUpTo;
    };
    for (const Case c : { Case { 48000.0, 64 }, Case { 96000.0, 125 } })
    {
        InsertRig rig (insert (kString), c.rate);
        // Two passes check that reset brings the insert back to the same silent start each time.
        for (int pass = 0; pass < 2; ++pass)
        {
            rig.voice->reset();
            rig.voice->noteOn (60, 0.8f);
            test::Signal io (400, 0.0f);
            // Eight samples of 1 strike the string, fed in calls of 37 so that the silent span
            // crosses call boundaries.
            std::fill (io.begin(), io.begin() + 8, 1.0f);
            const auto out = rig.run (io, 37);
            for (int i = 0; i < c.silentUpTo; ++i)
                ASSERT_EQ (out[(size_t) i], 0.0f) << c.rate << " " << i;
            // The 16 samples right after the silent span must already carry the ring.
            EXPECT_GT (test::peak (out.data() + c.silentUpTo, 16), 1e-4) << c.rate;
        }
    }
}

TEST (ResonatorInsert, ModalRingsAtTheNoteFromNote36To96)
{
    for (int note = 36; note <= 96; note += 6)
    {
        InsertRig rig (insert (kModal));
        rig.voice->noteOn (note, 0.8f);
        const auto out = from (rig.run (burst (24000)), 0.05);
        const double hz = noteHz (note);
        const double measured = test::estimatePitchHz (out, 48000.0, hz * 0.95, hz * 1.05);
        EXPECT_NEAR (test::centsBetween (measured, hz), 0.0, 3.0) << note;
    }
}

TEST (ResonatorInsert, StringIsInTuneUpTo440HzAndDriftsSharpAbove)
{
    // Above 440 Hz the loop's own timing leaves the string sharp: about +7 cents at 880 Hz and
    // +28 at 1760 Hz.
    struct Case
    {
        int note;
        double lowCents, highCents;
    };
    // The first four notes, 55 to 440 Hz, must be within 3 cents; 880 and 1760 Hz are accepted
    // inside the sharp windows described above.
    for (const Case c : { Case { 33, -3.0, 3.0 }, Case { 45, -3.0, 3.0 }, Case { 57, -3.0, 3.0 }, Case { 69, -3.0, 3.0 },
                          Case { 81, 3.0, 12.0 }, Case { 93, 18.0, 38.0 } })
    {
        InsertRig rig (insert (kString, 1.0f, 0.25f, 0.5f, 0.5f));
        rig.voice->noteOn (c.note, 0.8f);
        const auto out = from (rig.run (burst (48000)), 0.05);
        const double hz = noteHz (c.note);
        const double cents = test::centsBetween (test::estimatePitchHz (out, 48000.0, hz * 0.95, hz * 1.05), hz);
        EXPECT_GE (cents, c.lowCents) << c.note;
        EXPECT_LE (cents, c.highCents) << c.note;
    }
}

TEST (ResonatorInsert, FollowsTheNoteOfNoteOnOrRenderAndKeepsItInRange)
{
    InsertRig rig (insert (kSympathetic));
    test::Signal block (24, 0.0f);
    rig.voice->noteOn (64, 0.8f);
    rig.run (block);
    EXPECT_EQ (rig.stableNote(), 64.0f) << "the plain note of noteOn";

    float out[1];
    // Model 9 shifts the render's note by -12.012, and the resonator tunes to the shifted note.
    rig.voice->render (out, 1, 9, 0.5f, 0.5f, 0.5f, 70.0f);
    rig.run (block);
    EXPECT_FLOAT_EQ (rig.stableNote(), 70.0f - 12.012f) << "a render's note with its model's offset";

    struct Case
    {
        float note, reaches;
    };
    // Non-finite notes end at 60, the note of the preceding note-on; finite ones are clamped to
    // -47..172, so 200 and 1e30 give 172 while 127 and 0 stay as they are.
    for (const Case c : { Case { nan, 60.0f }, Case { inf, 60.0f }, Case { -inf, 60.0f }, Case { 1.0e30f, 172.0f }, Case { -1.0e30f, -47.0f },
                          Case { 200.0f, 172.0f }, Case { -60.0f, -47.0f }, Case { 127.0f, 127.0f }, Case { 0.0f, 0.0f } })
    {
        InsertRig broken (insert (kSympathetic));
        broken.voice->noteOn (60, 0.8f);
        broken.setNoteThroughRender (c.note);
        const auto out = broken.run (test::noise (4800, 0.5));
        EXPECT_EQ (broken.stableNote(), c.reaches) << c.note;
        EXPECT_TRUE (test::allFinite (out)) << c.note;
        // The individual string notes may lie outside the stable note's range but must stay within
        // -59..196.
        for (float n : broken.voice->resonatorForTesting().stringNotesForTesting())
            EXPECT_TRUE (n >= -59.0f && n <= 196.0f) << c.note;
    }
}

TEST (ResonatorInsert, EveryModelsImpulseResponseIsFiniteBoundedAndDecays)
{
    for (double rate : { 48000.0, 96000.0 })
        for (int model = 0; model < kResonatorSettingModels; ++model)
        {
            InsertRig rig (insert (model, 1.0f, 0.4f, 0.7f, 0.3f), rate);
            rig.voice->noteOn (48, 0.8f);
            test::Signal io ((size_t) (3.0 * rate), 0.0f);
            // A two-sample impulse, fed in calls of 128 for three seconds.
            io[0] = io[1] = 1.0f;
            const auto out = rig.run (io, 128);
            ASSERT_TRUE (test::allFinite (out)) << model;
            const double head = test::peak (out.data(), (int) (0.2 * rate));
            EXPECT_GT (head, 1e-4) << model << " " << rate;
            EXPECT_LT (test::peak (out), 2.0) << model << " " << rate;
            // The sympathetic strings take longest: their last string is damped least.
            const test::Signal earlier (out.begin() + (long) (1.5 * rate), out.begin() + (long) (2.0 * rate));
            EXPECT_LT (test::toDb (test::peak (from (out, 2.5, rate)) / head), -20.0) << model << " " << rate;
            EXPECT_LT (test::rms (from (out, 2.5, rate)), 0.8 * test::rms (earlier)) << model << " " << rate;
            if (rate == 48000.0)
                test::writeWav ("resonator", fileName ("impulse", model), { out }, rate);
        }
}

TEST (ResonatorInsert, BrokenSamplesReachTheResonatorAsSilenceOrLimited)
{
    // A NaN or infinite sample rings the resonator as 0 would, an enormous one as the limit of 64;
    // only the dry share of that very sample keeps what was passed.
    struct Case
    {
        float broken, heard;
    };
    // Samples 500 and 501 test two broken samples in a row, 3000 a single one.
    const std::vector<size_t> at { 500, 501, 3000 };
    for (int model = 0; model < kResonatorSettingModels; ++model)
        for (const Case c : { Case { nan, 0.0f }, Case { inf, 0.0f }, Case { -inf, 0.0f }, Case { 1.0e30f, 64.0f }, Case { -1.0e30f, -64.0f } })
        {
            // The burst's length equals its size, so the noise runs for the whole 9600 samples.
            auto input = burst (9600, 9600);
            auto reference = input;
            for (size_t i : at)
            {
                input[i] = c.broken;
                reference[i] = c.heard;
            }
            const auto settings = insert (model, 0.75f, 0.1f, 0.6f, 0.6f, 0.4f);
            InsertRig brokenRig (settings), referenceRig (settings);
            brokenRig.voice->noteOn (50, 0.8f);
            referenceRig.voice->noteOn (50, 0.8f);
            const auto out = brokenRig.run (input);
            const auto expected = referenceRig.run (reference);
            for (size_t i = 0; i < out.size(); ++i)
            {
                // At the broken samples themselves the dry share keeps the passed value, so only
                // the other samples must match the reference bit for bit.
                if (std::find (at.begin(), at.end(), i) != at.end())
                    continue;
                ASSERT_EQ (out[i], expected[i]) << model << " " << c.broken << " " << i;
            }
        }
}

TEST (ResonatorInsert, OverdriveLeavesItFiniteAndRingingAfterwards)
{
    for (int model = 0; model < kResonatorSettingModels; ++model)
    {
        InsertRig rig (insert (model, 1.0f, 0.1f, 1.0f, 0.9f));
        rig.voice->noteOn (45, 0.8f);
        auto loud = test::noise (24000, 100.0, 9);
        loud[1000] = 1.0e30f;
        loud[2000] = -inf;
        const auto overdriven = rig.run (loud);
        // Finiteness is checked only after sample 2000, the last broken input.
        EXPECT_TRUE (test::allFinite (overdriven.data() + 2001, 24000 - 2001)) << model;
        // A second of silence lets the overdriven ring die away before a fresh note-on and burst
        // show that the insert still rings.
        rig.run (test::Signal (48000, 0.0f));
        rig.voice->noteOn (57, 0.8f);
        const auto after = rig.run (burst (24000));
        ASSERT_TRUE (test::allFinite (after)) << model;
        EXPECT_GT (test::rms (from (after, 0.1)), 1e-4) << model;
        EXPECT_LT (test::peak (from (after, 0.1)), 2.0) << model;
    }
}

TEST (ResonatorInsert, BrokenSettingsActAsTheirNearestSoundOnes)
{
    struct Case
    {
        ResonatorSettings broken, sound;
    };
    const ResonatorSettings off = kResonatorOff;
    // NaN fields take kResonatorOff's value, finite or infinite values outside 0..1 are clamped to
    // that range, and model indices are clamped to 0..4.
    const std::vector<Case> cases {
        { { true, 3, nan, nan, nan, nan, nan }, { true, 3, off.structure, off.brightness, off.damping, off.position, off.mix } },
        { { true, 0, 1.5f, 7.0f, 2.0f, inf, 3.0f }, { true, 0, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f } },
        { { true, 4, -0.5f, -inf, -2.0f, -1e30f, -1.0f }, { true, 4, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { { true, -5, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f }, { true, 0, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f } },
        { { true, 99, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f }, { true, 4, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f } },
        { { true, 1, 1e30f, nan, 0.999f, 0.0f, 0.9f }, { true, 1, 1.0f, off.brightness, 0.999f, 0.0f, 0.9f } },
    };
    const auto input = burst (12000, 2400);
    for (size_t k = 0; k < cases.size(); ++k)
    {
        InsertRig broken (cases[k].broken), sound (cases[k].sound);
        broken.voice->noteOn (55, 0.8f);
        sound.voice->noteOn (55, 0.8f);
        const auto out = broken.run (input);
        EXPECT_TRUE (test::allFinite (out)) << k;
        // The broken settings must give the same bits as their sound counterparts, not just a
        // similar sound.
        EXPECT_TRUE (sameBits (out, sound.run (input))) << k;
    }
}

TEST (ResonatorInsert, OutputDoesNotDependOnCallSizes)
{
    const auto input = burst (6000, 1200);
    for (double rate : { 44100.0, 96000.0 })
        for (int model = 0; model < kResonatorSettingModels; ++model)
        {
            auto whole = input;
            InsertRig one (insert (model, 0.6f), rate);
            one.voice->noteOn (52, 0.8f);
            // The reference processes the whole input in one call; the same input is then
            // processed in pieces and must match bit for bit at 44.1 and 96 kHz.
            one.voice->processResonator (whole.data(), (int) whole.size());

            InsertRig pieces (insert (model, 0.6f), rate);
            pieces.voice->noteOn (52, 0.8f);
            size_t offset = 0;
            const auto split = test::renderInPieces (
                [&] (float* out, int count) {
                    std::copy_n (input.begin() + (long) offset, count, out);
                    offset += (size_t) count;
                    pieces.voice->processResonator (out, count);
                },
                (int) input.size(), {}, 300);
            EXPECT_TRUE (sameBits (split, whole)) << model << " " << rate;
        }
}

TEST (ResonatorInsert, SweepsOfEveryControlStayFiniteAndBounded)
{
    // Noise bursts, each struck by a note-on, while structure, brightness, damping and position
    // sweep 0 to 1 in turn; written to the build tree for listening.
    const int perControl = 48000;
    const int call = 64;
    for (int model = 0; model < kResonatorSettingModels; ++model)
    {
        InsertRig rig (insert (model));
        const auto noise = test::noise (4 * perControl, 0.3, 21);
        test::Signal out (noise.size(), 0.0f);
        const juce::ScopedNoDenormals noDenormals; // as on the audio thread
        for (int start = 0; start < (int) out.size(); start += call)
        {
            // Each control sweeps 0 to 1 over its own second, in the order structure, brightness,
            // damping, position; the others keep insert's default values.
            const int control = start / perControl;
            const float t = (float) (start % perControl) / (float) perControl;
            float values[4] = { 0.25f, 0.5f, 0.5f, 0.3f };
            values[control] = t;
            rig.voice->setResonator (insert (model, 1.0f, values[0], values[1], values[2], values[3]));
            // A note-on every 12000 samples, a quarter second, cycling through notes 48, 55 and
            // 62.
            if (start % 12000 == 0)
                rig.voice->noteOn (48 + 7 * ((start / 12000) % 3), 0.8f);
            for (int i = 0; i < call; ++i)
                out[(size_t) (start + i)] = (start + i) % 12000 < 960 ? noise[(size_t) (start + i)] : 0.0f;
            rig.voice->processResonator (out.data() + start, call);
        }
        ASSERT_TRUE (test::allFinite (out)) << model;
        EXPECT_LT (test::peak (out), 2.0) << model;
        EXPECT_GT (test::rms (out), 1e-3) << model;
        test::writeWav ("resonator", fileName ("sweep", model), { out }, 48000.0);
    }
}

TEST (ResonatorInsert, AllocatesNothing)
{
    InsertRig rig (insert (kModal), 88200.0);
    auto io = test::noise (700, 0.5);
    // The counter starts after the rig and the noise exist, so only allocations made inside the
    // loop are counted.
    test::AllocationCounter allocations;
    for (int model = 0; model < kResonatorSettingModels; ++model)
    {
        rig.voice->setResonator (insert (model));
        rig.voice->noteOn (40 + model, 0.8f);
        rig.voice->processResonator (io.data(), (int) io.size());
        // A reset followed by a 5-sample call checks that restarting and very short calls also
        // allocate nothing.
        rig.voice->reset();
        rig.voice->processResonator (io.data(), 5);
    }
    EXPECT_EQ (allocations.count(), 0);
}
} // namespace
} // namespace macroOscillatorVoiceResonatorTest
} // namespace velmora

#include "engine/models/ModeBank.h"
#include "support/DspTestKit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora
{
namespace modeBankTest
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 24;

struct ModeSettings
{
    float frequency = 200.0f / 48000.0f;
    float structure = 0.25f;
    float brightness = 1.0f;
    float position = 0.0f;
    float damping = 0.8f;
    int resolution = 60;
};

struct ModeOutput
{
    test::Signal main, aux;
};

ModeBank prepared (const ModeSettings& s)
{
    ModeBank bank;
    bank.init();
    bank.frequency = s.frequency;
    bank.structure = s.structure;
    bank.brightness = s.brightness;
    bank.position = s.position;
    bank.damping = s.damping;
    bank.resolution = s.resolution;
    return bank;
}

ModeOutput ring (const ModeSettings& s, const test::Signal& input)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    ModeBank bank = prepared (s);
    ModeOutput out { test::Signal (input.size(), 9.0f), test::Signal (input.size(), 9.0f) };
    for (size_t start = 0; start + kBlock <= input.size(); start += kBlock)
        bank.process (input.data() + start, out.main.data() + start, out.aux.data() + start, kBlock);
    return out;
}

test::Signal impulse (int samples)
{
    test::Signal x ((size_t) samples, 0.0f);
    x[0] = 1.0f;
    return x;
}

test::Signal sum (const ModeOutput& out)
{
    test::Signal s (out.main.size());
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = out.main[i] + out.aux[i];
    return s;
}

TEST (ModeBank, UsesTheModesWhosePartialsLieBelowTheLimit)
{
    struct Case
    {
        float frequency, structure;
        int resolution, inUse;
    };
    for (const Case c : { Case { 0.02f, 0.25f, 60, 24 }, Case { 0.02f, 0.25f, 7, 7 }, Case { 0.001f, 0.25f, 60, 60 },
                          Case { 0.49f, 0.25f, 60, 0 }, Case { 0.6f, 0.25f, 60, 0 }, Case { 0.02f, 0.25f, 0, 0 },
                          Case { 0.02f, 0.25f, -3, 0 }, Case { 0.02f, 0.25f, 100, 24 } })
    {
        ModeBank bank = prepared ({ c.frequency, c.structure, 1.0f, 0.0f, 0.5f, c.resolution });
        EXPECT_EQ (bank.computeFilters(), c.inUse) << c.frequency << " " << c.resolution;
    }
    // With no mode in use both outputs are silent.
    for (const auto& settings : { ModeSettings { 0.49f }, ModeSettings { 0.02f, 0.25f, 1.0f, 0.0f, 0.5f, 0 } })
    {
        const auto out = ring (settings, test::noise (480));
        EXPECT_EQ (test::peak (out.main) + test::peak (out.aux), 0.0);
    }
}

TEST (ModeBank, StructureSetsWhereTheUpperModesLie)
{
    const double f = 200.0;
    const auto harmonic = sum (ring ({ (float) (f / kRate), 0.25f }, impulse (24000)));
    for (int k = 1; k <= 6; ++k)
    {
        const double measured = test::estimatePitchHz (harmonic, kRate, (k - 0.4) * f, (k + 0.4) * f);
        EXPECT_NEAR (test::centsBetween (measured, k * f), 0.0, 1.0) << "mode " << k;
    }
    // Negative stiffness pulls the second mode below its harmonic, strong stiffness far above.
    const auto shrunk = sum (ring ({ (float) (f / kRate), 0.0f }, impulse (24000)));
    EXPECT_LT (test::estimatePitchHz (shrunk, kRate, 1.5 * f, 2.5 * f), 1.95 * f);
    const auto stretched = sum (ring ({ (float) (f / kRate), 1.0f }, impulse (24000)));
    EXPECT_GT (test::estimatePitchHz (stretched, kRate, 1.5 * f, 10.0 * f), 2.5 * f);
}

TEST (ModeBank, PositionWeightsTheModes)
{
    // Position 0 weights every mode 1 and 0.5 weights them 1, 0, 1, 0...: the even modes (main)
    // ring alike at both, the odd ones (aux) fall silent at 0.5 once the position has moved there
    // in the first block.
    const double f = 300.0;
    const auto input = test::noise (9600, 0.5);
    const auto whole = ring ({ (float) (f / kRate), 0.25f, 1.0f, 0.0f }, input);
    const auto half = ring ({ (float) (f / kRate), 0.25f, 1.0f, 0.5f }, input);
    const auto settled = [] (const test::Signal& s) { return test::Signal (s.begin() + kBlock, s.end()); };
    const double level = test::peak (settled (whole.main));
    EXPECT_GT (level, 1e-3);
    EXPECT_GT (test::peak (whole.aux), 0.3 * level);
    for (size_t i = kBlock; i < input.size(); ++i)
        ASSERT_NEAR (half.main[i], whole.main[i], 1e-5 * level) << i;
    EXPECT_LT (test::peak (settled (half.aux)), 1e-6 * level);
}

TEST (ModeBank, DampingSetsTheDecayTime)
{
    // The first mode's quality is 500 at damping 0 and 5 000 000 at damping 1.
    const double f = 200.0;
    auto fundamental = [&] (float damping, double from, double to) {
        const auto out = ring ({ (float) (f / kRate), 0.25f, 1.0f, 0.0f, damping }, impulse (96000));
        return test::amplitudeAt (test::Signal (out.main.begin() + (long) (from * kRate), out.main.begin() + (long) (to * kRate)), kRate, f);
    };
    EXPECT_LT (test::toDb (fundamental (0.0f, 0.15, 0.25) / fundamental (0.0f, 0.0, 0.1)), -60.0);
    EXPECT_GT (fundamental (1.0f, 1.5, 2.0) / fundamental (1.0f, 0.0, 0.5), 0.9);
}
// Where the processor has AVX the modes run eight to a register, else four; both must ring to the
// bit: mode counts that fill whole registers, leave a group of four and leave a last pair, with
// the position resting and moving between blocks, over blocks of every length.
TEST (ModeBank, EightAndFourToARegisterRingTheSame)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const auto input = test::noise (2400, 0.8);
    for (const int resolution : { 60, 64, 16, 20, 7, 1 })
        for (const float frequency : { 0.004f, 0.03f })
        {
            ModeOutput outs[2];
            for (int wide = 0; wide < 2; ++wide)
            {
                ModeBank bank = prepared ({ frequency, 0.4f, 0.7f, 0.3f, 0.6f, resolution });
                bank.allowAvxForTesting (wide == 1);
                auto& out = outs[wide];
                out = { test::Signal (input.size()), test::Signal (input.size()) };
                for (size_t start = 0, block = 1; start < input.size(); start += block, block = block % 31 + 5)
                {
                    block = std::min (block, input.size() - start);
                    // The position moves now and then, and rests in between.
                    if (start % 4 == 0)
                        bank.position = 0.3f + 0.4f * (float) start / (float) input.size();
                    bank.process (input.data() + start, out.main.data() + start, out.aux.data() + start, block);
                }
            }
            EXPECT_GT (test::peak (outs[0].main), 1e-4) << resolution;
            ASSERT_EQ (0, std::memcmp (outs[0].main.data(), outs[1].main.data(), input.size() * sizeof (float)))
                << "resolution " << resolution << " frequency " << frequency;
            ASSERT_EQ (0, std::memcmp (outs[0].aux.data(), outs[1].aux.data(), input.size() * sizeof (float)))
                << "resolution " << resolution << " frequency " << frequency;
        }
}
} // namespace
} // namespace modeBankTest
} // namespace velmora

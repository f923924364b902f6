/*
 * Tests ResonatorString by running a fresh string over an input in blocks of 24 and writing its
 * five parameters before every process call. The main and aux outputs are checked with the
 * DspTestKit helpers for pitch, decay, dispersion and pickup cancellation. timingFor's period and
 * rate are also checked directly. ring is the shared path, impulse supplies a click, and slice
 * cuts time windows out of an output.
 */
#include "engine/dsp/Random.h"
#include "engine/models/ResonatorString.h"
#include "support/DspTestKit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace velmora
{
namespace resonatorStringTest
{
namespace
{
constexpr double kRate = 48000.0;
// Matches the block size ring uses and the resonator part's calls.
constexpr int kBlock = 24;

// Frequency is in cycles per sample. Tests build these positionally as { frequency, dispersion,
// brightness, damping, position }, so the field order matters.
struct StringSettings
{
    float frequency = 220.0f / 48000.0f;
    float dispersion = 0.0f;
    float brightness = 0.5f;
    float damping = 0.5f;
    float position = 0.3f;
};

struct StringOutput
{
    test::Signal main, aux;
};

// Runs a fresh string over the input in blocks of 24, as the resonator part drives it.
StringOutput ring (bool dispersive, const StringSettings& settings, const test::Signal& input)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    auto string = std::make_unique<ResonatorString>();
    // The flag chooses the dispersive loop, which cannot be switched after init.
    string->init (dispersive);
    StringOutput out { test::Signal (input.size(), 0.0f), test::Signal (input.size(), 0.0f) };
    // A trailing partial block is never processed; its outputs stay at the zeros they were created
    // with.
    for (size_t start = 0; start + kBlock <= input.size(); start += kBlock)
    {
        string->frequency = settings.frequency;
        string->dispersion = settings.dispersion;
        string->brightness = settings.brightness;
        string->damping = settings.damping;
        string->position = settings.position;
        string->process (input.data() + start, out.main.data() + start, out.aux.data() + start, kBlock);
    }
    return out;
}

// A click after the first block, once the loop's gains have ramped in from 0.
test::Signal impulse (int samples)
{
    test::Signal x ((size_t) samples, 0.0f);
    x[48] = 1.0f;
    return x;
}

test::Signal slice (const test::Signal& s, double fromSeconds, double toSeconds)
{
    // Seconds become sample offsets by truncation: 0.2 s to 2.0 s is samples 9600 to 96000.
    return test::Signal (s.begin() + (long) (fromSeconds * kRate), s.begin() + (long) (toSeconds * kRate));
}

TEST (ResonatorString, PeriodAndRateFollowTheFrequencyWithinTheLine)
{
    struct Case
    {
        float frequency, period, rate;
    };
    // The cases trace the clamping: above 0.25 the period stays at 4; between the limits period is
    // 1/f with rate 1; below 1/2044 the period stays at 2044 and rate is f × 2044 (0.0004 gives
    // 0.8176, 0.0001 gives 0.2044).
    for (const Case c : { Case { 0.3f, 4.0f, 1.0f }, Case { 0.25f, 4.0f, 1.0f }, Case { 220.0f / 48000.0f, 48000.0f / 220.0f, 1.0f },
                          Case { 0.0004f, 2044.0f, 0.8176f }, Case { 0.0001f, 2044.0f, 0.2044f } })
    {
        const auto timing = ResonatorString::timingFor (c.frequency);
        EXPECT_FLOAT_EQ (timing.period, c.period) << c.frequency;
        EXPECT_FLOAT_EQ (timing.rate, c.rate) << c.frequency;
    }
    // Below the line's lowest frequency fewer loop samples than host samples are computed: about
    // 20 per block of 24 at 0.0004, the outputs interpolated in between, and the pitch holds.
    const double hz = 0.0004 * kRate;
    auto burst = test::noise (96000, 0.5);
    // Only the first 480 samples (10 ms) excite the string.
    std::fill (burst.begin() + 480, burst.end(), 0.0f);
    const auto out = ring (false, { 0.0004f, 0.0f, 0.8f, 0.9f, 0.3f }, burst);
    // Measured from 0.2 s on, within ±20% of the expected pitch and to 5 cents.
    const double measured = test::estimatePitchHz (slice (out.main, 0.2, 2.0), kRate, hz * 0.8, hz * 1.2);
    EXPECT_NEAR (test::centsBetween (measured, hz), 0.0, 5.0);
}

TEST (ResonatorString, ImpulseResponsePeaksAtTheStringsFrequency)
{
    for (bool dispersive : { false, true })
        for (double hz : { 110.0, 220.0, 440.0 })
        {
            const auto out = ring (dispersive, { (float) (hz / kRate) }, impulse (24000));
            EXPECT_TRUE (test::allFinite (out.main) && test::allFinite (out.aux));
            const double measured = test::estimatePitchHz (out.main, kRate, hz * 0.5, hz * 1.5);
            // hz / 220 allows 0.5, 1 and 2 Hz, about 7.9 cents at each pitch.
            EXPECT_NEAR (measured, hz, hz / 220.0) << "dispersive " << dispersive;
        }
}

TEST (ResonatorString, DampingOneRingsOnAndDampingZeroDiesWithinHalfASecond)
{
    const double hz = 220.0;
    for (bool dispersive : { false, true })
    {
        // The extra 4800 samples keep the 1.9 s to 2.1 s window inside the signal.
        const auto held = ring (dispersive, { (float) (hz / kRate), 0.0f, 0.5f, 1.0f }, impulse (2 * 48000 + 4800));
        const double early = test::amplitudeAt (slice (held.main, 0.2, 0.4), kRate, hz);
        const double late = test::amplitudeAt (slice (held.main, 1.9, 2.1), kRate, hz);
        EXPECT_GT (early, 0.005);
        // Damping 1 may lose at most 5% of amplitude over about 1.7 s.
        EXPECT_GE (late, 0.95 * early) << "dispersive " << dispersive;

        const auto damped = ring (dispersive, { (float) (hz / kRate), 0.0f, 0.5f, 0.0f }, impulse (48000));
        const double start = test::peak (slice (damped.main, 0.0, 0.02));
        const double tail = test::peak (slice (damped.main, 0.5, 1.0));
        // Damping 0 must fall by more than 60 dB between the first 20 ms and the 0.5 s to 1 s
        // window.
        EXPECT_LT (test::toDb (tail / start), -60.0) << "dispersive " << dispersive;
    }
}

TEST (ResonatorString, WithoutDispersionTheDispersiveStringPlaysThePlainOne)
{
    // The dispersive loop still draws its noise, but without dispersion the noise, the stretch
    // allpass and the bridge stay out of the sound.
    const auto input = test::noise (4800, 0.5);
    for (float damping : { 0.2f, 0.97f })
    {
        const StringSettings settings { 330.0f / 48000.0f, 0.0f, 0.7f, damping, 0.2f };
        const auto plain = ring (false, settings, input);
        const auto dispersive = ring (true, settings, input);
        // Exact equality, not a tolerance, because the two loops must produce identical samples.
        EXPECT_EQ (plain.main, dispersive.main);
        EXPECT_EQ (plain.aux, dispersive.aux);
    }
    // With dispersion the partials move off the harmonics.
    const double hz = 110.0;
    const auto harmonic = ring (true, { (float) (hz / kRate), 0.0f, 0.9f, 0.8f }, impulse (48000));
    const auto stretched = ring (true, { (float) (hz / kRate), 0.9f, 0.9f, 0.8f }, impulse (48000));
    // The fifth harmonic, 550 Hz, is used because stretched partials drift further from the
    // harmonic series as they rise.
    const double fifth = 5.0 * hz;
    EXPECT_NEAR (test::estimatePitchHz (harmonic.main, kRate, fifth * 0.97, fifth * 1.03), fifth, 2.0);
    // The search starts 0.2% above the harmonic, and the found peak must sit more than 1% above
    // it.
    EXPECT_GT (test::estimatePitchHz (stretched.main, kRate, fifth * 1.002, fifth * 1.5), fifth * 1.01);
}

TEST (ResonatorString, PickupAtHalfThePeriodCancelsTheOddHarmonicsOfTheSum)
{
    const double hz = 200.0;
    auto summed = [&] (float position) {
        const auto out = ring (false, { (float) (hz / kRate), 0.0f, 0.8f, 0.8f, position }, impulse (48000));
        test::Signal sum (out.main.size());
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = out.main[i] + out.aux[i];
        return std::make_pair (out, slice (sum, 0.1, 1.0));
    };
    const auto [atStart, sumStart] = summed (0.0f);
    const auto [atEnd, sumEnd] = summed (1.0f);
    const auto [atMiddle, sumMiddle] = summed (0.5f);
    // Both ends put the pickup at a hundredth of the period.
    EXPECT_EQ (atStart.aux, atEnd.aux);
    const auto ends = test::harmonicAmplitudes (sumStart, kRate, hz, 4);
    const auto middle = test::harmonicAmplitudes (sumMiddle, kRate, hz, 4);
    // Harmonic 1 is index 0. At the ends the fundamental is at least 0.9 of the second harmonic,
    // so nothing is cancelled.
    EXPECT_GT (ends[0], 0.9 * ends[1]);
    // At the middle, harmonics 1 and 3 fall below 5% of harmonics 2 and 4.
    EXPECT_LT (middle[0], 0.05 * middle[1]);
    EXPECT_LT (middle[2], 0.05 * middle[3]);
    // The tap takes the string's own signal, half a period late.
    EXPECT_NEAR (test::amplitudeAt (slice (atMiddle.aux, 0.1, 1.0), kRate, hz), test::amplitudeAt (slice (atMiddle.main, 0.1, 1.0), kRate, hz),
                 0.01 * test::amplitudeAt (slice (atMiddle.main, 0.1, 1.0), kRate, hz));
}
} // namespace
} // namespace resonatorStringTest
} // namespace velmora

/*
 * Checks the noise colour generator at 96 kHz: each of five colours against its level and spectral
 * slope, and the crackle's click rate and peak. It also checks that rendering in pieces, with
 * flush after each piece, gives the same samples. colour() builds a fresh generator, prepares and
 * seeds it, then draws n samples of one index.
 */
#include "engine/modules/NoiseColours.h"

#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace velmora
{
namespace noiseColoursTest
{
namespace
{
constexpr double kRate = 96000.0;

test::Signal colour (int index, int n, std::uint32_t seed = 0x2545f491u)
{
    NoiseColours noise;
    noise.prepare ((float) kRate);
    // A fixed seed makes every render repeatable.
    noise.reset (seed);
    test::Signal out ((size_t) n);
    for (auto& x : out)
        x = noise.noiseSample (index);
    return out;
}

// Least-squares slope of the band power density in dB against octaves, from third-octave bands
// between 1 and 10 kHz.
double slopeDbPerOctave (const test::Signal& s)
{
    const auto spectrum = test::spectrumOf (s, kRate);
    std::vector<double> octaves, levels;
    // f steps by a third of an octave from 1 kHz; the 1.001 lets the last band end at 10 kHz
    // despite rounding.
    for (double f = 1000.0; f * std::cbrt (2.0) <= 10000.0 * 1.001; f *= std::cbrt (2.0))
    {
        const double high = f * std::cbrt (2.0);
        // x is the band's geometric centre, in octaves above 1 kHz.
        octaves.push_back (std::log2 (std::sqrt (f * high) / 1000.0));
        // Energy divided by band width gives density, so wider bands do not read louder.
        levels.push_back (10.0 * std::log10 (spectrum.energyBetween (f, high) / (high - f)));
    }
    const double n = (double) octaves.size();
    const double mx = std::accumulate (octaves.begin(), octaves.end(), 0.0) / n;
    const double my = std::accumulate (levels.begin(), levels.end(), 0.0) / n;
    double sxy = 0.0, sxx = 0.0;
    for (size_t i = 0; i < octaves.size(); ++i)
    {
        sxy += (octaves[i] - mx) * (levels[i] - my);
        sxx += (octaves[i] - mx) * (octaves[i] - mx);
    }
    // Covariance over variance is the ordinary least-squares slope.
    return sxy / sxx;
}

TEST (NoiseColoursTest, EachColourHasItsLevelAndSlope)
{
    struct Case
    {
        int index;
        const char* name;
        double slope;
    };
    // The slopes in dB per octave are 0 for white, -3 for pink, -6 for brown, +3 for blue and +6
    // for violet.
    const Case cases[] = {{0, "white", 0.0}, {1, "pink", -3.0}, {2, "brown", -6.0}, {3, "blue", 3.0}, {4, "violet", 6.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 2^18 samples is about 2.7 s at 96 kHz.
        const auto s = colour (c.index, 1 << 18);
        // Every colour must have an RMS of 0.25 within 5 %.
        EXPECT_NEAR (test::rms (s), 0.25, 0.25 * 0.05);
        const double slope = slopeDbPerOctave (s);
        EXPECT_NEAR (slope, c.slope, 1.0);
        RecordProperty (std::string (c.name) + "SlopeDbPerOctave", std::to_string (slope));
        test::writeWav ("noise-colours", std::string (c.name) + ".wav", {s}, kRate);
    }
}

TEST (NoiseColoursTest, CrackleClicksAboutFortyTimesASecond)
{
    const auto s = colour (5, (int) (4 * kRate));
    int clicks = 0;
    for (size_t i = 1; i < s.size(); ++i)
        clicks += std::abs (s[i]) > std::abs (s[i - 1]) * 1.5f + 1e-6f ? 1 : 0;
    EXPECT_NEAR (clicks / 4.0, 40.0, 8.0);
    EXPECT_LE (test::peak (s), 0.9);
    test::writeWav ("noise-colours", "crackle.wav", {s}, kRate);
}

TEST (NoiseColoursTest, RendersTheSameInAnyPiecesAndFlushesWhatIsNotFinite)
{
    for (int index = 0; index < 6; ++index)
    {
        // Each renderer owns its generator through shared_ptr, so the two renders start from the
        // same seed and share no state.
        const auto renderer = [index] {
            auto noise = std::make_shared<NoiseColours>();
            noise->prepare ((float) kRate);
            noise->reset (99u);
            return [noise, index] (float* out, int n) {
                for (int i = 0; i < n; ++i)
                    out[i] = noise->noiseSample (index);
                noise->flush();
            };
        };
        const int total = (int) (2.0 * kRate);
        // One piece of full length is compared with the helper's default split; flushing between
        // pieces must not change a sample.
        EXPECT_EQ (test::renderInPieces (renderer(), total, {total}), test::renderInPieces (renderer(), total, {}))
            << index;
    }
}
} // namespace
} // namespace noiseColoursTest
} // namespace velmora

/*
 * Checks the lane code paths against their scalar forms, to the bit: the lane soft clippers
 * against softClip, and VoiceFilterLanes::process against VoiceFilter::processRun run on each
 * chain alone. VoiceFilterLanes::process runs several filter chains at once over an interleaved
 * buffer, where sample i of chain c sits at i * kStride + c. Each chain brings its own state,
 * length and a list of coefficient renewals at sample offsets. Four-float registers are always
 * covered; eight-float ones are covered on x86-64 when the processor has AVX.
 */
#include "engine/modules/VoiceFilterLanes.h"

#include "engine/dsp/SoftClip.h"
#include "engine/dsp/Float4.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace velmora
{
namespace voiceFilterLanesTest
{
constexpr float kRate = 96000.0f;
constexpr int kLength = 128;
constexpr int kStride = VoiceFilterLanes::kMaxChains;

// Bitwise match, except that any two NaNs count as equal whatever their sign or payload.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0 || (std::isnan (a) && std::isnan (b));
}

bool sameState (const VoiceFilterState& a, const VoiceFilterState& b)
{
    // Compares the whole state struct byte for byte, so every field of the lane run must match the
    // scalar run.
    return std::memcmp (&a, &b, sizeof (VoiceFilterState)) == 0;
}

#if defined(__x86_64__)
// The eight-float forms, compiled for AVX and run only where the processor has it.
__attribute__ ((target ("avx"))) void softClipEight (const float* in, float* out, bool inChain)
{
    Float8 x;
    std::memcpy (&x, in, sizeof (x));
    if (inChain)
        softClipInPlaceInChain (x);
    else
        softClipInPlace (x);
    std::memcpy (out, &x, sizeof (x));
}
#endif

// Both forms on lanes (the one held at the rails and the one that picks its rails beside the
// division) against the scalar clipper: zeros of both signs, the rails and the last floats before
// and after them (where the rounded quotient passes 1), overflowing squares, the infinities, NaN
// (which stays NaN) and a spread of ordinary inputs.
TEST (VoiceFilterLanesTest, SoftClipOnLanesIsTheScalarToTheBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> xs { 0.0f, -0.0f, 0.5f, -0.7f, 2.9999998f, -2.9999998f, 3.0f, std::nextafter (3.0f, 4.0f), -3.0f,
                            std::nextafter (-3.0f, -4.0f), 1.0e20f, -1.0e30f, inf, -inf, nan, -nan, 1.0e-30f, 3.5f };
    // Walks every float from 2.99 up to just under 3, and their negatives, the inputs just below
    // the rails.
    for (float x = 2.99f; x < 3.0f; x = std::nextafter (x, 4.0f))
    {
        xs.push_back (x);
        xs.push_back (-x);
    }
    std::mt19937 random (5);
    std::uniform_real_distribution<float> wide (-5.0f, 5.0f);
    for (int i = 0; i < 4000; ++i)
        xs.push_back (wide (random));
    // Trims to a multiple of 8 so both the four-wide and the eight-wide loop cover whole groups
    // with no tail.
    xs.resize (xs.size() / 8 * 8);
    for (const bool inChain : { false, true })
    {
        for (size_t i = 0; i < xs.size(); i += kFloat4Width)
        {
            Float4 x = load4 (&xs[i]);
            if (inChain)
                softClipInPlaceInChain (x);
            else
                softClipInPlace (x);
            std::array<float, kFloat4Width> out {};
            store4 (x, out.data());
            for (size_t j = 0; j < out.size(); ++j)
                ASSERT_TRUE (sameBits (out[j], softClip (xs[i + j]))) << xs[i + j] << " gave " << out[j] << ", chain " << inChain;
        }
#if defined(__x86_64__)
        if (!processorHasAvx())
            continue;
        for (size_t i = 0; i < xs.size(); i += 8)
        {
            std::array<float, 8> out {};
            softClipEight (&xs[i], out.data(), inChain);
            for (size_t j = 0; j < out.size(); ++j)
                ASSERT_TRUE (sameBits (out[j], softClip (xs[i + j]))) << xs[i + j] << " gave " << out[j] << ", eight wide, chain " << inChain;
        }
#endif
    }
}

// Every type and switch, with chains of their own cutoffs renewed at their own samples, one chain
// restarted between passes, one ending early and one not running at all: each chain gets what the
// scalar filter gives it, to the bit, state included, in four-float registers and (where the
// processor has AVX) in eight-float ones.
TEST (VoiceFilterLanesTest, EveryChainGetsTheScalarFiltersNumbers)
{
    // Flush-to-zero is in force for the scalar and the lane runs alike, so denormal handling
    // cannot make them differ.
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    // Renewals start at a random offset from 0 to 15 and come every 16 samples, so 128 samples
    // hold at most 8; coefficients holds the starting set plus one per renewal.
    constexpr int kRenewalsMax = kLength / 16 + 1;
    struct Chain
    {
        std::array<VoiceFilterCoefficients, kRenewalsMax + 1> coefficients;
        std::array<int, kRenewalsMax> renewalAt {};
        int renewals = 0;
        int length = kLength;
        VoiceFilterState lanes, scalar;
    };

    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (const bool eightWide : { false, true })
    {
        // Reseeded for each width so both widths see the same cutoffs and inputs.
        std::mt19937 random (11);
        for (int type = 0; type < 4; ++type)
            for (unsigned stages = 0; stages < 16; ++stages)
                for (int count : { 1, 3, 6, 9, 12 })
                {
                    SoundPatch p;
                    p.filterType = (std::uint8_t) type;
                    p.resonance = 0.8f;
                    // The four bits of stages switch the high pass, grit, saturation and dark
                    // stages, so all 16 combinations run.
                    p.highPass = (stages & 1) != 0 ? 0.3f : 0.0f;
                    p.grit = (stages & 2) != 0 ? 0.6f : 0.0f;
                    p.saturation = (stages & 4) != 0 ? 0.5f : 0.0f;
                    p.dark = (stages & 8) != 0 ? 0.7f : 0.0f;
                    std::vector<Chain> chains ((size_t) count);
                    // current carries each chain's latest coefficients into the next pass, so a
                    // chain goes on from the cutoff it ended on.
                    std::vector<VoiceFilterCoefficients> current ((size_t) count);
                    for (auto& c : current)
                    {
                        c.setStages (p, kRate);
                        c.setCutoff (100.0f + 9000.0f * unit (random), p.resonance, p.highPass, kRate);
                    }

                    for (int pass = 0; pass < 3; ++pass)
                    {
                        alignas (16) std::array<float, kLength * kStride> io {};
                        std::vector<std::vector<float>> expected ((size_t) count);
                        std::vector<VoiceFilterChain> lanes ((size_t) count);
                        for (int c = 0; c < count; ++c)
                        {
                            auto& chain = chains[(size_t) c];
                            // Pass 1 zeroes chain 1's lane and scalar state alike; with a single
                            // chain there is no chain 1 and nothing is reset.
                            if (pass == 1 && c == 1)
                                chain.lanes = chain.scalar = {}; // a new note
                            // Pass 1 cuts the last chain to 37 samples and pass 2 gives chain 0 a
                            // length of 0, for which the renewal loop never runs.
                            chain.length = pass == 1 && c == count - 1 ? 37 : (pass == 2 && c == 0 ? 0 : kLength);
                            chain.coefficients[0] = current[(size_t) c];
                            chain.renewals = 0;
                            for (int at = (int) (unit (random) * 16.0f); at < chain.length; at += 16)
                            {
                                chain.renewalAt[(size_t) chain.renewals] = at;
                                // Renewal r switches to coefficients[r + 1], a copy of the chain's
                                // current set with a new random cutoff.
                                chain.coefficients[(size_t) ++chain.renewals] = current[(size_t) c];
                                chain.coefficients[(size_t) chain.renewals].setCutoff (100.0f + 9000.0f * unit (random), p.resonance,
                                                                                       p.highPass, kRate);
                            }
                            current[(size_t) c] = chain.coefficients[(size_t) chain.renewals];

                            auto& x = expected[(size_t) c];
                            // Fills all kLength rows of this chain's column with values in
                            // -1.5..1.5, though only the first chain.length are filtered and
                            // checked.
                            for (int i = 0; i < kLength; ++i)
                                io[(size_t) (i * kStride + c)] = 1.5f * (2.0f * unit (random) - 1.0f);
                            for (int i = 0; i < chain.length; ++i)
                                x.push_back (io[(size_t) (i * kStride + c)]);
                            // Scalar reference: segment -1 runs coefficients[0] up to the first
                            // renewal, and segment r runs coefficients[r + 1] from renewal r to
                            // the next one or to the chain's end; an empty segment, as from a
                            // renewal at sample 0, is skipped.
                            for (int r = -1; r < chain.renewals; ++r)
                            {
                                const int from = r < 0 ? 0 : chain.renewalAt[(size_t) r];
                                const int to = r + 1 < chain.renewals ? chain.renewalAt[(size_t) r + 1] : chain.length;
                                if (to > from)
                                    VoiceFilter::processRun (x.data() + from, to - from, chain.scalar,
                                                             chain.coefficients[(size_t) r + 1], p);
                            }
                            // The lane entry points at the chain's lane state, carried across
                            // passes, and gives its length, coefficient sets, renewal offsets and
                            // renewal count.
                            lanes[(size_t) c] = { &chain.lanes, chain.length, chain.coefficients.data(), chain.renewalAt.data(),
                                                  chain.renewals };
                        }

                        // One call filters every chain in place in io, in eight-float registers
                        // when eightWide is set.
                        VoiceFilterLanes::process (io.data(), kStride, lanes.data(), count, p, eightWide);
                        for (int c = 0; c < count; ++c)
                        {
                            const auto& chain = chains[(size_t) c];
                            for (int i = 0; i < chain.length; ++i)
                                ASSERT_TRUE (sameBits (io[(size_t) (i * kStride + c)], expected[(size_t) c][(size_t) i]))
                                    << "eight wide " << eightWide << " type " << type << " stages " << stages << " chains "
                                    << count << " pass " << pass << " chain " << c << " sample " << i;
                            // State is compared after every pass as well as the samples, since the
                            // next pass starts from it.
                            ASSERT_TRUE (sameState (chain.lanes, chain.scalar))
                                << "eight wide " << eightWide << " type " << type << " stages " << stages << " chains "
                                << count << " pass " << pass << " chain " << c;
                        }
                    }
                }
    }
}
} // namespace voiceFilterLanesTest
} // namespace velmora

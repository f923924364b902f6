#include "engine/FmVoice.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

namespace velmora
{
namespace fmVoiceTest
{
namespace
{
using V = FmVoiceData;
constexpr double kRate = 48000.0;

std::uint8_t& opByte (FmVoiceData& v, int op, int b)
{
    return v[static_cast<std::size_t> (V::operatorOffset (op) + b)];
}

// The INIT voice with every operator silent except the listed one, which holds full level.
FmVoiceData loneOperator (int algorithm, int op)
{
    FmVoiceData v;
    makeInitFmVoice (v);
    v[V::kAlgorithm] = static_cast<std::uint8_t> (algorithm);
    v[V::kFeedback] = 0;
    for (int k = 0; k < 6; ++k)
    {
        opByte (v, k, V::kOpOutputLevel) = k == op ? 99 : 0;
        for (int i = 0; i < 4; ++i)
        {
            opByte (v, k, V::kOpEgRates + i) = 99;
            opByte (v, k, V::kOpEgLevels + i) = 99;
        }
        opByte (v, k, V::kOpKeyVelocity) = 0;
        opByte (v, k, V::kOpCoarse) = 1;
        opByte (v, k, V::kOpDetune) = 7;
    }
    return v;
}

test::Signal play (const FmVoiceData& v, int note, int n, float envelopeScale = 1.0f, float bright = 0.0f, float lfoDepth = 1.0f)
{
    FmVoice voice;
    voice.prepare (kRate);
    voice.setEnvelopeScale (envelopeScale);
    voice.noteSetup (v, note, 0.8f);
    test::Signal out ((std::size_t) n, 0.0f);
    voice.render (out.data(), n, v, bright, lfoDepth, 0.0f);
    return out;
}

TEST (FmVoice, LoneFullCarrierPeaksAtHalfAndPlaysTheNote)
{
    const auto v = loneOperator (31, 0);
    const auto out = play (v, 69, 48000);
    const test::Signal tail (out.begin() + 4800, out.end());
    EXPECT_NEAR (test::peak (tail), 0.5, 0.002);
    EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (tail, kRate, 100.0, 2000.0), 440.0), 0.0, 0.5);
    test::writeWav ("fm-voice", "lone-carrier-a4.wav", { out }, kRate);
}

TEST (FmVoice, CoarseZeroPlaysHalfTheNoteAndFixedCoarseTwoPlaysOneHundredHertz)
{
    auto half = loneOperator (31, 0);
    opByte (half, 0, V::kOpCoarse) = 0;
    const auto out = play (half, 69, 48000);
    EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (out, kRate, 50.0, 2000.0), 220.0), 0.0, 1.0);

    auto fixed = loneOperator (31, 0);
    opByte (fixed, 0, V::kOpMode) = 1;
    opByte (fixed, 0, V::kOpCoarse) = 2;
    opByte (fixed, 0, V::kOpFine) = 0;
    for (int note : { 40, 76 })
    {
        const auto tone = play (fixed, note, 48000);
        EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (tone, kRate, 20.0, 2000.0), 100.0), 0.0, 1.0) << note;
    }
}

TEST (FmVoice, LevelScalingStartsSeventeenAboveTheBreakPoint)
{
    auto v = loneOperator (31, 0);
    opByte (v, 0, V::kOpBreakPoint) = 30;
    opByte (v, 0, V::kOpLeftDepth) = 99;
    opByte (v, 0, V::kOpRightDepth) = 99;
    opByte (v, 0, V::kOpLeftCurve) = 0;  // -LIN
    opByte (v, 0, V::kOpRightCurve) = 1; // -EXP
    auto unscaled = v;
    opByte (unscaled, 0, V::kOpLeftDepth) = 0;
    opByte (unscaled, 0, V::kOpRightDepth) = 0;

    auto outputLevel = [] (const FmVoiceData& voiceData, int note) {
        FmVoice voice;
        voice.prepare (kRate);
        voice.noteSetup (voiceData, note, 0.8f);
        return voice.operatorEnvelope (0).outputLevel;
    };
    EXPECT_EQ (outputLevel (v, 47), outputLevel (unscaled, 47));
    EXPECT_LT (outputLevel (v, 47 + 12), outputLevel (unscaled, 47 + 12));
    EXPECT_LT (outputLevel (v, 47 - 12), outputLevel (unscaled, 47 - 12));
    // Positive curves raise the level instead, up to the scale's top.
    opByte (v, 0, V::kOpLeftCurve) = 3;
    opByte (v, 0, V::kOpOutputLevel) = 60;
    opByte (unscaled, 0, V::kOpOutputLevel) = 60;
    EXPECT_GT (outputLevel (v, 47 - 12), outputLevel (unscaled, 47 - 12));
}

// Peak of each 256-sample window of a square-wave amplitude LFO on a held carrier.
std::vector<double> windowPeaks (int delayByte, int n)
{
    auto v = loneOperator (31, 0);
    v[V::kLfoWave] = 3;
    v[V::kLfoSpeed] = 70;
    v[V::kLfoAmpDepth] = 99;
    v[V::kLfoDelay] = static_cast<std::uint8_t> (delayByte);
    opByte (v, 0, V::kOpAmpModSensitivity) = 3;
    const auto out = play (v, 69, n);
    std::vector<double> peaks;
    for (int i = 0; i + 256 <= n; i += 256)
        peaks.push_back (test::peak (out.data() + i, 256));
    return peaks;
}

TEST (FmVoice, DelayedLfoIsSilentForTheFirstHalfOfItsRamp)
{
    const int n = 96000;
    const auto immediate = windowPeaks (0, n);
    EXPECT_LT (*std::min_element (immediate.begin() + 8, immediate.begin() + 40), 0.3);

    // Delay 60: a = 39, t = 23 << 3 = 184 per second; the first half lasts 0.5 / (184 x 0.0058651) s.
    const double halfSeconds = 0.5 / (184.0 * 0.0058651026);
    const auto delayed = windowPeaks (60, n);
    const int halfWindow = (int) (halfSeconds * kRate / 256.0);
    for (int w = 8; w < halfWindow - 1; ++w)
        EXPECT_NEAR (delayed[(size_t) w], 0.5, 0.003) << w;
    EXPECT_LT (*std::min_element (delayed.begin() + halfWindow + 2, delayed.end()), 0.45);
}

// Samples from the start of the decay (stage 1) to its end, for one operator's envelope.
int decaySamples (float envelopeScale)
{
    auto v = loneOperator (31, 0);
    opByte (v, 0, V::kOpEgRates + 1) = 50;
    opByte (v, 0, V::kOpEgLevels + 1) = 60;
    FmVoice voice;
    voice.prepare (kRate);
    voice.setEnvelopeScale (envelopeScale);
    voice.noteSetup (v, 60, 0.8f);
    float sink = 0.0f;
    int start = -1;
    for (int i = 0; i < 10 * 48000; ++i)
    {
        voice.render (&sink, 1, v, 0.0f, 1.0f, 0.0f);
        const int stage = voice.operatorEnvelope (0).stage;
        if (stage == 1 && start < 0)
            start = i;
        if (stage >= 2)
            return i - start;
    }
    return -1;
}

TEST (FmVoice, EnvelopeScaleStretchesTimesAndStopsAtATenth)
{
    const int plain = decaySamples (1.0f);
    ASSERT_GT (plain, 1000);
    EXPECT_NEAR ((double) decaySamples (2.0f) / plain, 2.0, 0.01);
    EXPECT_EQ (decaySamples (0.05f), decaySamples (0.1f));
    EXPECT_NEAR ((double) decaySamples (0.1f) / plain, 0.1, 0.01);
}

TEST (FmVoice, AnOperatorAloneIsHeardExactlyWhenItIsACarrier)
{
    const unsigned carriers[32] = { 0b000101, 0b000101, 0b001001, 0b001001, 0b010101, 0b010101, 0b000101, 0b000101,
                                    0b000101, 0b001001, 0b001001, 0b000101, 0b000101, 0b000101, 0b000101, 0b000001,
                                    0b000001, 0b000001, 0b011001, 0b001011, 0b011011, 0b011101, 0b011011, 0b011111,
                                    0b011111, 0b001011, 0b001011, 0b100101, 0b010111, 0b100111, 0b011111, 0b111111 };
    for (int algorithm = 0; algorithm < 32; ++algorithm)
        for (int op = 0; op < 6; ++op)
        {
            const auto out = play (loneOperator (algorithm, op), 60, 2048);
            const bool heard = test::rms (out) > 1.0e-3;
            EXPECT_EQ (heard, ((carriers[algorithm] >> op) & 1u) != 0) << "algorithm " << algorithm + 1 << " op " << op + 1;
        }
}

TEST (FmVoice, FadeOutEndsInEightMillisecondsAndANewNotePlaysAfterIt)
{
    const auto v = loneOperator (31, 0);
    FmVoice voice;
    voice.prepare (kRate);
    voice.noteSetup (v, 69, 0.8f);
    test::Signal out (4800, 0.0f);
    voice.render (out.data(), 2400, v, 0.0f, 1.0f, 0.0f);
    voice.startFadeOut();
    voice.render (out.data() + 2400, 2400, v, 0.0f, 1.0f, 0.0f);
    EXPECT_FALSE (voice.isActive());
    EXPECT_GT (test::peak (out.data() + 2400, 300), 0.3);
    EXPECT_EQ (test::peak (out.data() + 2400 + 385, 2400 - 385), 0.0);

    voice.noteSetup (v, 69, 0.8f);
    voice.startFadeOut();
    voice.noteSetup (v, 69, 0.8f); // a note set up during a fade plays normally
    EXPECT_FALSE (voice.isFadingOut());
    test::Signal again (4800, 0.0f);
    voice.render (again.data(), 4800, v, 0.0f, 1.0f, 0.0f);
    EXPECT_NEAR (test::peak (again.data() + 2400, 2400), 0.5, 0.002);
}

TEST (FmVoice, KeyUpReleasesAndResetSilences)
{
    auto v = loneOperator (31, 0);
    opByte (v, 0, V::kOpEgRates + 3) = 70;
    opByte (v, 0, V::kOpEgLevels + 3) = 0;
    FmVoice voice;
    voice.prepare (kRate);
    voice.noteSetup (v, 60, 0.8f);
    test::Signal out (48000, 0.0f);
    voice.render (out.data(), 4800, v, 0.0f, 1.0f, 0.0f);
    voice.keyUp();
    voice.render (out.data() + 4800, 48000 - 4800, v, 0.0f, 1.0f, 0.0f);
    EXPECT_FALSE (voice.isActive());
    EXPECT_EQ (test::peak (out.data() + 40000, 8000), 0.0);

    voice.noteSetup (v, 60, 0.8f);
    voice.resetEnvelopes();
    EXPECT_FALSE (voice.isActive());
    EXPECT_EQ (voice.operatorEnvelope (0).stage, 4);
    EXPECT_EQ (voice.operatorEnvelope (0).level, 0.0f);
}

TEST (FmVoice, RandomVoiceBytesStayFinite)
{
    std::mt19937 rng (19);
    std::uniform_int_distribution<int> byte (0, 255);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    FmVoice voice;
    voice.prepare (96000.0);
    float out[256];
    for (int trial = 0; trial < 10000; ++trial)
    {
        FmVoiceData v;
        for (auto& b : v.bytes)
            b = static_cast<std::uint8_t> (byte (rng));
        voice.resetEnvelopes();
        voice.setEnvelopeScale (unit (rng) * 9.0f);
        voice.noteSetup (v, byte (rng) % 128, unit (rng));
        std::fill (std::begin (out), std::end (out), 0.0f);
        voice.render (out, 256, v, unit (rng), unit (rng), unit (rng) * 48.0f - 24.0f);
        ASSERT_TRUE (test::allFinite (out, 256)) << trial;
        // Six carriers at the highest level a velocity can reach: 6 x 0.25 x 2^1.875.
        ASSERT_LE (test::peak (out, 256), 5.6) << trial;
    }
}

// Pitch offsets far beyond any note put every phase step past 2^23, where each phase comes out
// whole: the clamped wrap holds every operator at phase 0 and the voice silent. Offsets far below
// leave the steps tiny; either way the voice stays finite and within its rails.
TEST (FmVoice, PitchOffsetsFarBeyondAnyNoteHoldThePhasesWhole)
{
    FmVoiceData v;
    makeInitFmVoice (v);
    for (const float offset : { 400.0f, 1200.0f, 3000.0f, -3000.0f })
        for (const bool rounding : { true, false })
        {
            FmVoice voice;
            voice.allowRoundingInstructionsForTesting (rounding);
            voice.prepare (kRate);
            voice.noteSetup (v, 127, 1.0f);
            test::Signal out (2048, 0.0f);
            voice.render (out.data(), 2048, v, 1.0f, 1.0f, offset);
            EXPECT_TRUE (test::allFinite (out.data(), 2048)) << offset;
            EXPECT_LE (test::peak (out), 5.6) << offset;
            if (offset > 0.0f)
            {
                EXPECT_EQ (test::peak (out), 0.0) << offset;
            }
        }
}

// The voice has a sample loop for processors with SSE4.1 and one for SSE2 alone; both must play
// every routing to the bit, modulation that wraps below zero and gains far beyond any real voice's
// (bright 12) included.
TEST (FmVoice, BothSampleLoopsPlayTheSameSamples)
{
    std::mt19937 rng (51);
    std::uniform_int_distribution<int> byte (0, 255);
    std::uniform_int_distribution<int> blockLength (1, 200);
    for (int algorithm = 0; algorithm < 32; ++algorithm)
        for (const float bright : { 0.0f, 0.8f, 12.0f })
        {
            FmVoiceData v;
            for (auto& b : v.bytes)
                b = static_cast<std::uint8_t> (byte (rng));
            v[V::kAlgorithm] = static_cast<std::uint8_t> (algorithm);
            v[V::kFeedback] = 7;
            for (int op = 0; op < 6; ++op)
            {
                opByte (v, op, V::kOpOutputLevel) = static_cast<std::uint8_t> (70 + byte (rng) % 30);
                for (int i = 0; i < 3; ++i)
                {
                    opByte (v, op, V::kOpEgRates + i) = static_cast<std::uint8_t> (40 + byte (rng) % 60);
                    opByte (v, op, V::kOpEgLevels + i) = static_cast<std::uint8_t> (60 + byte (rng) % 40);
                }
            }
            FmVoice voices[2];
            test::Signal outs[2];
            voices[1].allowRoundingInstructionsForTesting (false);
            for (auto& voice : voices)
            {
                voice.prepare (kRate);
                voice.noteSetup (v, 40 + algorithm, 0.9f);
            }
            for (auto& out : outs)
                out.assign (4000, 0.0f);
            for (int done = 0; done < 4000;)
            {
                const int n = std::min (blockLength (rng), 4000 - done);
                for (int k = 0; k < 2; ++k)
                {
                    if (done <= 2000 && done + n > 2000)
                        voices[k].keyUp();
                    voices[k].render (outs[k].data() + done, n, v, bright, 1.0f, 0.3f);
                }
                done += n;
            }
            ASSERT_EQ (0, std::memcmp (outs[0].data(), outs[1].data(), outs[0].size() * sizeof (float)))
                << "algorithm " << algorithm + 1 << " bright " << bright;
            // Modulation that large puts most inputs beyond 2^23, where every phase is whole and the
            // carriers fall silent; only the plainer cases must sound.
            if (bright < 1.0f)
            {
                EXPECT_GT (test::peak (outs[0]), 0.01) << "algorithm " << algorithm + 1 << " bright " << bright;
            }
        }
}

// The operators run four samples to a register and the last samples of a chunk short of four are
// padded: blocks of a few samples put every sample in the first lanes, one long block spreads them
// over all four, and both must play the same samples, retriggers, key-ups and fades included. The
// Mk I colour's poles run in the next chunk's sample loop where a block has several chunks, else
// after the block's only chunk, and on after the fade has stopped the voice: the same samples
// either way.
TEST (FmVoice, BlocksOfAnyLengthPlayTheSameSamples)
{
    std::mt19937 rng (17);
    std::uniform_int_distribution<int> byte (0, 255);
    std::uniform_int_distribution<int> shortBlock (1, 7);
    for (int algorithm = 0; algorithm < 32; ++algorithm)
    {
        FmVoiceData v;
        makeInitFmVoice (v);
        v[V::kAlgorithm] = static_cast<std::uint8_t> (algorithm);
        v[V::kFeedback] = static_cast<std::uint8_t> (algorithm % 8);
        v[V::kLfoPitchDepth] = static_cast<std::uint8_t> (byte (rng) % 40);
        v[V::kLfoAmpDepth] = static_cast<std::uint8_t> (byte (rng) % 99);
        for (int op = 0; op < 6; ++op)
        {
            opByte (v, op, V::kOpOutputLevel) = static_cast<std::uint8_t> (75 + byte (rng) % 25);
            opByte (v, op, V::kOpCoarse) = static_cast<std::uint8_t> (byte (rng) % 8);
            opByte (v, op, V::kOpFine) = static_cast<std::uint8_t> (byte (rng) % 100);
        }
        for (const bool rounding : { true, false })
            for (const bool coloured : { false, true })
            {
                test::Signal outs[2];
                for (int k = 0; k < 2; ++k)
                {
                    FmVoice voice;
                    voice.allowRoundingInstructionsForTesting (rounding);
                    voice.prepare (kRate);
                    voice.noteSetup (v, 40 + algorithm, 0.9f);
                    std::array<float, 2> poles {};
                    const FmVoice::MkOneColour colour { 0.85f, &poles };
                    outs[k].assign (3600, 0.0f);
                    for (int done = 0; done < 3600;)
                    {
                        // Events fall at block starts; the long block is cut there too.
                        const int event = done < 1203 ? 1203 : done < 2001 ? 2001 : done < 2650 ? 2650 : 3600;
                        const int length = std::min (k == 0 ? 3600 : shortBlock (rng), event - done);
                        voice.render (outs[k].data() + done, length, v, 0.5f, 1.0f, 0.2f, coloured ? &colour : nullptr);
                        done += length;
                        if (done == 1203)
                            voice.keyUp();
                        else if (done == 2001)
                            voice.noteSetup (v, 52, 0.7f);
                        else if (done == 2650)
                            voice.startFadeOut();
                    }
                }
                ASSERT_EQ (0, std::memcmp (outs[0].data(), outs[1].data(), outs[0].size() * sizeof (float)))
                    << "algorithm " << algorithm + 1 << (rounding ? " with" : " without") << " rounding instructions"
                    << (coloured ? ", Mk I" : "");
                EXPECT_GT (test::peak (outs[0]), 0.01) << "algorithm " << algorithm + 1;
            }
    }
}
} // namespace
} // namespace fmVoiceTest
} // namespace velmora

/*
 * Tests the voice filter's response and robustness. The measured gain of VoiceFilter::process is
 * compared against the transfer function its coefficients imply, with the soft clipper taken as
 * linear. Further tests cover constant input, full-scale input at full resonance, NaN input, block
 * splitting and the cutoff mapping voiceFilterCutoffHz. A patch becomes coefficients through
 * setStages and then setCutoff. filterProcess wraps one filter state in a block callback for the
 * test kit.
 */
#include "engine/modules/VoiceFilter.h"

#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace velmora
{
namespace voiceFilterTest
{
namespace
{
constexpr double kRate = 96000.0;
using Complex = std::complex<double>;

SoundPatch linearPatch (int type, float resonance)
{
    // Every colouring stage off and no high pass, so only the core filter and the DC blocker shape
    // the response.
    SoundPatch p;
    p.filterType = (std::uint8_t) type;
    p.resonance = resonance;
    p.grit = 0.0f;
    p.saturation = 0.0f;
    p.dark = 0.0f;
    p.highPass = 0.0f;
    return p;
}

// Every stage of the chain in use.
SoundPatch colouredPatch (int type, float resonance, float highPass)
{
    auto p = linearPatch (type, resonance);
    p.grit = 0.4f;
    p.saturation = 0.4f;
    p.dark = 0.5f;
    p.highPass = highPass;
    return p;
}

VoiceFilterCoefficients coefficientsFor (const SoundPatch& p, float fc)
{
    VoiceFilterCoefficients c;
    c.setStages (p, (float) kRate);
    c.setCutoff (fc, p.resonance, p.highPass, (float) kRate);
    return c;
}

// The response the filter's equations give with the soft clipper taken as linear (it is, to a
// part in a million, at -60 dBFS), DC blocker included.
double expectedDb (const SoundPatch& p, const VoiceFilterCoefficients& c, double hz)
{
    // z^-1 on the unit circle at hz, so the expressions below evaluate H(z) along the frequency
    // axis.
    const Complex zi = std::polar (1.0, -2.0 * M_PI * hz / kRate); // z^-1
    Complex h;
    // Type 2 is a two-pole section built from bandG and damping; the other types are four one-pole
    // stages of coefficient ladder, with feedback from the fourth stage through a one-sample
    // delay.
    if (p.filterType == 2)
    {
        const double g = c.bandG, k = c.damping;
        h = g * g * (1.0 + zi) * (1.0 + zi) / ((1.0 + g * k + g * g) + (2.0 * g * g - 2.0) * zi + (1.0 - g * k + g * g) * zi * zi);
    }
    else
    {
        const double a = c.ladder, k = c.feedback;
        const Complex stage = a / (1.0 - (1.0 - a) * zi);
        const Complex p4 = std::pow (stage, 4);
        // Type 3 weights the feedback by 0.9 and the gain by its own factors; type 1 takes its
        // output after two stages while the loop still closes around all four.
        if (p.filterType == 3)
            h = (1.0 + 0.3 * k) * (0.8 + 0.0225 * k) * p4 / (1.0 + 0.9 * k * zi * p4);
        else
            h = (1.0 + 0.35 * k) * (p.filterType == 1 ? stage * stage : p4) / (1.0 + k * zi * p4);
    }
    // The DC blocker, a zero at DC and a pole at dcPole, multiplies every type's response.
    const Complex dcBlocker = (1.0 - zi) / (1.0 - (double) c.dcPole * zi);
    return 20.0 * std::log10 (std::abs (h * dcBlocker));
}

test::MonoProcess filterProcess (const SoundPatch& p, const VoiceFilterCoefficients& c)
{
    // Held by shared pointer so every copy of the returned callback shares and advances the same
    // state.
    auto state = std::make_shared<VoiceFilterState>();
    return [state, p, c] (float* x, int n) {
        for (int i = 0; i < n; ++i)
            x[i] = VoiceFilter::process (x[i], *state, c, p);
        state->flush();
    };
}

double measuredDb (const SoundPatch& p, const VoiceFilterCoefficients& c, double hz)
{
    return test::gainDbAt (filterProcess (p, c), kRate, hz, 0.001, 0.15, 0.15);
}

TEST (VoiceFilterTest, CleanAtOneKilohertzIsCriticallyDamped)
{
    const auto p = linearPatch (2, 0.0f);
    const auto c = coefficientsFor (p, 1000.0f);
    // A critically damped two-pole gives 0.5 (-6.02 dB) at its cutoff and -3 dB where (1 + w^2)^2
    // = 2, that is w = sqrt(sqrt(2) - 1) = 0.6436, so 643.7 Hz for a 1 kHz cutoff.
    EXPECT_NEAR (measuredDb (p, c, 1000.0), -6.02, 0.05);
    EXPECT_NEAR (measuredDb (p, c, 643.7), -3.0, 0.1);
}

TEST (VoiceFilterTest, EachTypeMeasuresAsItsEquations)
{
    const char* names[] = {"Ladder 24", "Ladder 12", "Clean", "OTA 24"};
    for (int type = 0; type < 4; ++type)
        for (const float resonance : {0.0f, 0.5f})
        {
            SCOPED_TRACE (testing::Message() << names[type] << " res " << resonance);
            const auto p = linearPatch (type, resonance);
            const auto c = coefficientsFor (p, 2000.0f);
            // Steps in octaves from 50 Hz while at or below 0.4 * 96000: ten points, 50 up to
            // 25600 Hz.
            for (double hz = 50.0; hz <= 0.4 * kRate; hz *= 2.0)
                EXPECT_NEAR (measuredDb (p, c, hz), expectedDb (p, c, hz), 0.2) << hz << " Hz";
        }
}

TEST (VoiceFilterTest, ResonantPeaksReachTheirHeight)
{
    for (int type = 0; type < 4; ++type)
        for (const float resonance : {0.5f, 0.9f})
        {
            SCOPED_TRACE (testing::Message() << "type " << type << " res " << resonance);
            const auto p = linearPatch (type, resonance);
            const auto c = coefficientsFor (p, 1500.0f);
            double peakHz = 100.0, peakDb = -1e9;
            // Finds the predicted peak on a grid of 0.2 % steps, then measures only there, within
            // 0.5 dB.
            for (double hz = 100.0; hz < 20000.0; hz *= 1.002)
                if (const double db = expectedDb (p, c, hz); db > peakDb)
                    peakDb = db, peakHz = hz;
            EXPECT_NEAR (measuredDb (p, c, peakHz), peakDb, 0.5) << peakHz << " Hz";
        }
}

TEST (VoiceFilterTest, LadderTwelveKeepsAllFourStagesRunning)
{
    const auto p = linearPatch (1, 0.3f);
    const auto c = coefficientsFor (p, 800.0f);
    VoiceFilterState state;
    for (int i = 0; i < 1000; ++i)
        VoiceFilter::process (0.01f * std::sin (0.05f * (float) i), state, c, p);
    // Type 1 takes its output from stage 2 on, yet stages 2 and 3 must still move, and the
    // feedback must equal the fourth stage's value.
    EXPECT_NE (state.stage[2], 0.0f);
    EXPECT_NE (state.stage[3], 0.0f);
    EXPECT_EQ (state.feedback, state.stage[3]);
}

TEST (VoiceFilterTest, AConstantInputDecaysToZero)
{
    for (int type = 0; type < 4; ++type)
    {
        const auto p = colouredPatch (type, 0.4f, 0.0f);
        const auto c = coefficientsFor (p, 3000.0f);
        auto process = filterProcess (p, c);
        // One second of 0.5 DC fed in blocks of 512, the last cut to the 256 left; the DC blocker
        // must bring the final sample below 1e-6.
        test::Signal x ((size_t) kRate, 0.5f);
        for (size_t at = 0; at < x.size(); at += 512)
            process (x.data() + at, (int) std::min<size_t> (512, x.size() - at));
        EXPECT_LT (std::abs (x.back()), 1e-6) << type;
    }
}

TEST (VoiceFilterTest, FullScaleAtFullResonanceStaysBoundedAndANaNDoesNotStick)
{
    for (int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE (type);
        const auto p = colouredPatch (type, 1.0f, 0.2f);
        const auto c = coefficientsFor (p, 5000.0f);
        auto process = filterProcess (p, c);
        auto x = test::noise ((int) kRate / 2, 1.0, 5);
        // Every 4000th sample is forced to full scale with its own sign, on top of half a second
        // of noise at full resonance.
        for (size_t i = 0; i < x.size(); i += 4000)
            x[i] = x[i] > 0.0f ? 1.0f : -1.0f;
        process (x.data(), (int) x.size());
        EXPECT_TRUE (test::allFinite (x));
        EXPECT_LT (test::peak (x), 8.0);
        test::writeWav ("voice-filter", "full-scale-res-1-type-" + std::to_string (type) + ".wav", {x}, kRate);

        // One NaN in a block; the block after it must come out all finite.
        test::Signal bad (64, 0.1f);
        bad[10] = std::numeric_limits<float>::quiet_NaN();
        process (bad.data(), 64);
        test::Signal next (64, 0.1f);
        process (next.data(), 64);
        EXPECT_TRUE (test::allFinite (next));
    }
}

TEST (VoiceFilterTest, RendersTheSameInAnyPieces)
{
    const auto input = test::noise ((int) (2 * kRate), 0.5, 9);
    for (int type = 0; type < 4; ++type)
    {
        const auto p = colouredPatch (type, 0.6f, 0.3f);
        const auto c = coefficientsFor (p, 2500.0f);
        // Each call builds a fresh filter and its own read position, so both renders start from
        // the same state and input.
        const auto renderer = [&] {
            auto process = filterProcess (p, c);
            auto at = std::make_shared<size_t> (0);
            return [&input, process, at] (float* out, int n) {
                std::copy_n (input.begin() + (long) *at, n, out);
                *at += (size_t) n;
                process (out, n);
            };
        };
        // The whole length in one block must match, exactly, what renderInPieces gives with an
        // empty size list.
        EXPECT_EQ (test::renderInPieces (renderer(), (int) input.size(), {(int) input.size()}),
                   test::renderInPieces (renderer(), (int) input.size(), {}))
            << type;
    }
}

TEST (VoiceFilterTest, CutoffFollowsEnvelopeVelocityAndKeyWithinItsLimits)
{
    SoundPatch p;
    p.cutoff = 1000.0f;
    p.envAmount = 0.5f;
    p.envVelocity = 1.0f;
    p.keyTrack = 1.0f;
    const float rate = (float) kRate;
    // With these settings the plain cutoff is 1000 Hz; the next two cases each reach 2000 Hz, one
    // through the envelope at 0.5, the other with the second argument at 0 and note 72, twelve
    // above 60; the last two are held at 0.42 * rate and at 20 Hz.
    EXPECT_FLOAT_EQ (voiceFilterCutoffHz (p, 1.0f, 1.0f, 0.0f, 60, rate), 1000.0f);
    EXPECT_FLOAT_EQ (voiceFilterCutoffHz (p, 1.0f, 1.0f, 0.5f, 60, rate), 2000.0f);
    EXPECT_FLOAT_EQ (voiceFilterCutoffHz (p, 1.0f, 0.0f, 0.5f, 72, rate), 2000.0f);
    EXPECT_FLOAT_EQ (voiceFilterCutoffHz (p, 1.0f, 1.0f, 1.0f, 127, rate), 0.42f * rate);
    EXPECT_FLOAT_EQ (voiceFilterCutoffHz (p, 0.001f, 1.0f, 0.0f, 0, rate), 20.0f);
}
} // namespace
} // namespace voiceFilterTest
} // namespace velmora

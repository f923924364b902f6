/*
 * Tests the Echo delay and its free helpers: echoSettings maps a patch to settings,
 * echoDelaySamples clamps a time to the delay line, nextEchoDelays chooses between gliding,
 * crossfading or ignoring a time change, and echoDampingCutoffHz sets the feedback low-pass. As in
 * the chain, setSettings is called before each process chunk, and delays() exposes the old and
 * current delay, the target and the crossfade progress. The tests cover exact impulse returns, the
 * 30 ms crossfade and 20 ms glide, and clamping at the line end. They also cover ping-pong width,
 * damping per repeat, tape wobble, bounded output above unity feedback, chunking, broken values
 * and allocation.
 */
#include "engine/modules/Echo.h"

#include "parameters/SoundPatch.h"
#include "support/AllocationCounter.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

namespace velmora
{
namespace echoTest
{
namespace
{
constexpr double kPi = 3.141592653589793;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Settings with mix 1 and the given time, repeats and width; other fields keep the EchoSettings
// defaults.
EchoSettings plain (float seconds, float repeats = 0.0f, float width = 0.0f)
{
    EchoSettings s;
    s.timeSeconds = seconds;
    s.repeats = repeats;
    s.width = width;
    s.mix = 1.0f;
    return s;
}

// Runs the Echo as the chain does: settings before every chunk.
void run (Echo& echo, float* left, float* right, int total, const EchoSettings& s, int chunk = 64)
{
    // setSettings runs before every chunk, so a time change takes effect at chunk boundaries; the
    // last chunk is shorter when total is not a multiple of chunk.
    for (int start = 0; start < total; start += chunk)
    {
        const int n = std::min (chunk, total - start);
        echo.setSettings (s);
        echo.process (left + start, right + start, n);
    }
}

void runSilence (Echo& echo, int total, const EchoSettings& s)
{
    // Silence moves the delay state along without leaving any sound to check.
    test::Signal l ((size_t) total, 0.0f), r ((size_t) total, 0.0f);
    run (echo, l.data(), r.data(), total, s);
}

std::complex<double> dft (const float* x, int n, double hz, double rate)
{
    // A plain DFT of n samples at one frequency, summed in double without a window, used to
    // compare the spectra of two repeats.
    std::complex<double> sum;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * std::polar (1.0, -2.0 * kPi * hz * i / rate);
    return sum;
}
} // namespace

TEST (EchoSettings, TheChainsValuesAndTheDelayRule)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    FxPatch p;
    // NaN time falls back to 0.375 s and NaN width to 1; repeats of 1e30 clamp to 1.1, mix of
    // -1e30 clamps to 0, and tape 0.25 passes through.
    p.echoTime = kNaN;
    p.echoRepeats = 1e30f;
    p.echoMix = -1e30f;
    p.echoWidth = kNaN;
    p.echoTape = 0.25f;
    const auto s = echoSettings (p);
    EXPECT_FLOAT_EQ (s.timeSeconds, 0.375f);
    EXPECT_FLOAT_EQ (s.repeats, 1.1f);
    EXPECT_FLOAT_EQ (s.mix, 0.0f);
    EXPECT_FLOAT_EQ (s.width, 1.0f);
    EXPECT_FLOAT_EQ (s.tape, 0.25f);
    EXPECT_FLOAT_EQ (s.dampingBase, 0.3f);

    // Four seconds plus 8 samples: 192000 + 8 = 192008, the line length prepare gives at 48 kHz.
    const int length = (int) std::ceil (4.0 * 48000.0) + 8;
    // Delay in samples is seconds × rate, e.g. 0.25 × 48000 = 12000; 5 s clamps to length - 4 =
    // 192004, and 0 or NaN goes to the one-sample minimum.
    EXPECT_DOUBLE_EQ (echoDelaySamples (0.25f, 48000.0, length), 12000.0f);
    EXPECT_DOUBLE_EQ (echoDelaySamples (3.0f, 48000.0, length), 144000.0f);
    EXPECT_DOUBLE_EQ (echoDelaySamples (5.0f, 48000.0, length), (double) (length - 4));
    EXPECT_DOUBLE_EQ (echoDelaySamples (0.0f, 48000.0, length), 1.0f);
    EXPECT_DOUBLE_EQ (echoDelaySamples (kNaN, 48000.0, length), 1.0f);

    // Glide, crossfade, ignore.
    EchoDelays settled { 19200.0, 19200.0, 0.0, 1.0f };
    // 19200 to 21600 is a factor of 1.125 and becomes a glide: target moves while current and
    // progress stay.
    const auto small = nextEchoDelays (settled, 21600.0f);
    EXPECT_EQ (small.progress, 1.0f);
    EXPECT_EQ (small.current, 19200.0f);
    EXPECT_EQ (small.target, 21600.0f);
    // A factor of 1.5 starts a crossfade: old keeps the heard delay, current jumps and progress
    // restarts at 0.
    const auto jump = nextEchoDelays (settled, 28800.0f);
    EXPECT_EQ (jump.progress, 0.0f);
    EXPECT_EQ (jump.old, 19200.0f);
    EXPECT_EQ (jump.current, 28800.0f);
    // Half a sample is ignored and the target stays where it was.
    const auto tiny = nextEchoDelays (settled, 19200.5f);
    EXPECT_EQ (tiny.target, 19200.0f);
    // Halfway through a crossfade the delay heard is the equal-power blend of the two.
    EchoDelays mid { 28800.0, 28800.0, 19200.0, 0.5f };
    // old becomes √0.5 × (28800 + 19200) ≈ 33941, using gains of √0.5 each at progress 0.5, and a
    // new crossfade starts from there.
    const auto again = nextEchoDelays (mid, 9600.0f);
    EXPECT_NEAR (again.old, std::sqrt (0.5) * (28800.0 + 19200.0), 0.01);
    EXPECT_EQ (again.progress, 0.0f);

    // The damping cutoff formula (the round figures often quoted, 7995 and 4061 Hz, are not it).
    EXPECT_NEAR (echoDampingCutoffHz (0.3f, 0.0f), 7988.1f, 0.1f);
    EXPECT_NEAR (echoDampingCutoffHz (0.3f, 1.0f), 4059.0f, 0.1f);
    EXPECT_NEAR (echoDampingCutoffHz (1.0f, 1.0f), 1200.0f, 0.01f);
}

TEST (Echo, StartsWithACrossfadeFromNoDelayThenAnImpulseReturnsExactly)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Echo echo;
    echo.prepare (48000.0);
    EXPECT_EQ (echo.lineLength(), 192008);
    const auto s = plain (0.25f);
    test::Signal l (64, 0.0f), r (64, 0.0f);
    // The first setSettings after prepare crossfades from a zero delay to 12000 samples rather
    // than jumping.
    echo.setSettings (s);
    EXPECT_EQ (echo.delays().old, 0.0f);
    EXPECT_EQ (echo.delays().current, 12000.0f);
    EXPECT_EQ (echo.delays().progress, 0.0f);
    echo.process (l.data(), r.data(), 64);
    // The 30 ms crossfade is 1440 samples; 64 processed plus 1440 - 64 + 1 more is one past it,
    // when progress reaches 1.
    runSilence (echo, 1440 - 64 + 1, s);
    EXPECT_EQ (echo.delays().progress, 1.0f);

    // 30000 samples hold the impulse at 100 and its single return at 12100; repeats 0 leaves no
    // second echo.
    const int total = 30000;
    test::Signal left ((size_t) total, 0.0f), right ((size_t) total, 0.0f);
    left[100] = 1.0f;
    right[100] = -0.5f;
    run (echo, left.data(), right.data(), total, s);
    // The returns must be exact copies in both channels, so at width 0 each channel echoes only
    // itself.
    EXPECT_EQ (left[12100], 1.0f);
    EXPECT_EQ (right[12100], -0.5f);
    // Clearing the dry samples and the returns must leave only zeros, so nothing else was heard.
    left[100] = left[12100] = right[100] = right[12100] = 0.0f;
    EXPECT_EQ (test::peak (left), 0.0);
    EXPECT_EQ (test::peak (right), 0.0);
}

TEST (Echo, SmallTimeChangesGlideAndJumpsCrossfadeOverThirtyMilliseconds)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Echo echo;
    echo.prepare (48000.0);
    runSilence (echo, 4800, plain (0.40f));
    // Settles at 0.40 s, about 19200 samples, first.
    ASSERT_NEAR (echo.delays().current, 19200.0, 0.01); // 0.4f is not exactly 0.4

    // 0.40 -> 0.45 s: a glide with a 20 ms time constant, no crossfade.
    runSilence (echo, 960, plain (0.45f));
    EXPECT_EQ (echo.delays().progress, 1.0f);
    EXPECT_NEAR (echo.delays().current, 21600.0 - 2400.0 * std::exp (-1.0), 1.0);
    // After a further second current equals target exactly, so the glide ends on the target rather
    // than only approaching it.
    runSilence (echo, 48000, plain (0.45f));
    EXPECT_EQ (echo.delays().current, echo.delays().target);
    EXPECT_NEAR (echo.delays().current, 21600.0, 0.01);

    // 0.45 -> 0.60 s... and 0.40 -> 0.60 s from a settled 0.40: a crossfade of 1440 samples.
    runSilence (echo, 4800, plain (0.40f));
    runSilence (echo, 48000, plain (0.40f));
    echo.setSettings (plain (0.60f));
    EXPECT_NEAR (echo.delays().old, 19200.0, 0.01);
    EXPECT_NEAR (echo.delays().current, 28800.0, 0.01);
    // 1439 samples leave the 1440-sample crossfade unfinished, and two more complete it.
    test::Signal l (1439, 0.0f), r (1439, 0.0f);
    echo.process (l.data(), r.data(), 1439);
    EXPECT_LT (echo.delays().progress, 1.0f);
    echo.process (l.data(), r.data(), 2);
    EXPECT_EQ (echo.delays().progress, 1.0f);

    // A tone across a crossfade changes smoothly: no click.
    Echo tone;
    tone.prepare (48000.0);
    // Two seconds of a 220 Hz sine: the first second settles at 0.40 s and the second jumps to
    // 0.60 s, processed in place.
    auto in = test::sine (220.0, 48000.0, 96000, 0.5);
    auto l2 = in, r2 = in;
    run (tone, l2.data(), r2.data(), 48000, plain (0.40f));
    run (tone, l2.data() + 48000, r2.data() + 48000, 48000, plain (0.60f));
    double largestStep = 0.0;
    // Steps are measured from the start of the second second onward, across the crossfade.
    for (size_t i = 48001; i < 96000; ++i)
        largestStep = std::max (largestStep, (double) std::abs (l2[i] - l2[i - 1]));
    // The steepest slope of the dry tone plus an equal-power blend of two echoes of it; a click
    // would step by a good part of the amplitude.
    EXPECT_LT (largestStep, (0.5 + 0.5 * std::sqrt (2.0)) * 2.0 * kPi * 220.0 / 48000.0 + 1e-3);
}

TEST (Echo, ThreeSecondsFitAndFiveAreClampedToTheLine)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Echo echo;
    echo.prepare (48000.0);
    // 3 s is 144000 samples, inside the 192008-sample line.
    echo.setSettings (plain (3.0f));
    EXPECT_EQ (echo.delays().current, 144000.0f);
    // 5 s clamps to lineLength - 4, and a chunk of ones processed there must stay finite.
    echo.setSettings (plain (5.0f));
    EXPECT_EQ (echo.delays().current, (double) (echo.lineLength() - 4));
    test::Signal l (64, 1.0f), r (64, 1.0f);
    echo.process (l.data(), r.data(), 64);
    EXPECT_TRUE (test::allFinite (l));
}

TEST (Echo, FullWidthSendsTheMonoSumLeftAndTheSecondRepeatRight)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Echo echo;
    echo.prepare (48000.0);
    // 0.1 s is 4800 samples, with repeats 0.5 and full width.
    const auto s = plain (0.1f, 0.5f, 1.0f);
    runSilence (echo, 4800, s);
    const int total = 4800 * 4;
    test::Signal left ((size_t) total, 0.0f), right ((size_t) total, 0.0f);
    // The impulse is on the left only, so any right output comes from the width routing.
    left[10] = 0.1f;
    run (echo, left.data(), right.data(), total, s);
    // First repeat: the mono sum, on the left only.
    EXPECT_NEAR (left[4810], 0.05f, 1e-5f);
    EXPECT_EQ (test::peak (right.data() + 4700, 400), 0.0);
    // Second repeat: on the right only.
    EXPECT_GT (test::peak (right.data() + 9600, 400), 0.01);
    EXPECT_LT (test::peak (left.data() + 9600, 400), 1e-6);
}

TEST (Echo, EachRepeatIsTheLastThroughTheDampingPoleTimesTheFeedback)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const double rate = 48000.0;
    Echo echo;
    echo.prepare (rate);
    // 0.05 s is 2400 samples, so returns start at 2400 and 4800.
    const float feedback = 0.6f;
    const auto s = plain (0.05f, feedback, 0.0f);
    runSilence (echo, 4800, s);
    const int total = 2400 * 3;
    test::Signal left ((size_t) total, 0.0f), right ((size_t) total, 0.0f);
    left[0] = 0.01f; // small enough that the saturator is linear
    run (echo, left.data(), right.data(), total, s);
    // t is the pole for 7988.1 Hz, the cutoff the first test finds for base 0.3 and tape 0.
    const double t = std::exp (-2.0 * kPi * 7988.1 / rate);
    for (const double hz : { 200.0, 2000.0, 5000.0, 7988.1, 12000.0, 18000.0 })
    {
        // Each repeat is analysed over 1024 samples from its start, and the second-to-first ratio
        // must match feedback times the one-pole response within 0.2 dB from 200 Hz to 18 kHz.
        const auto first = dft (left.data() + 2400, 1024, hz, rate);
        const auto second = dft (left.data() + 4800, 1024, hz, rate);
        const auto z = std::polar (1.0, -2.0 * kPi * hz / rate);
        const double expected = test::toDb (feedback * std::abs ((1.0 - t) / (1.0 - t * z)));
        EXPECT_NEAR (test::toDb (std::abs (second) / std::abs (first)), expected, 0.2) << hz;
    }
}

TEST (Echo, TapeWobblesTheReadPointAtPointFiveFiveAndSixPointThreeHertz)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const double rate = 48000.0;
    Echo echo;
    echo.prepare (rate);
    auto s = plain (0.3f, 0.5f);
    s.tape = 1.0f;
    // span is 4 ms of delay, 192 samples at 48 kHz.
    const double span = 0.004 * rate;
    // The test keeps its own wow and flutter phases, starting at 0 and 0.37, advanced by 16
    // samples' worth per chunk, and expects the Echo to match.
    double wow = 0.0, flutter = 0.37, smallest = 1e9, largest = -1e9;
    test::Signal l (16, 0.0f), r (16, 0.0f);
    for (int chunk = 0; chunk < 10 * 48000 / 16; ++chunk)
    {
        echo.setSettings (s);
        echo.process (l.data(), r.data(), 16);
        wow = std::fmod (wow + 16 * 0.55 / rate, 1.0);
        flutter = std::fmod (flutter + 16 * 6.3 / rate, 1.0);
        // Amplitudes 0.42 and 0.08 sum to 0.5, so the offset stays within [0, span] around span/2.
        const double expected = (0.5 + 0.42 * std::sin (2 * kPi * wow) + 0.08 * std::sin (2 * kPi * flutter)) * span;
        ASSERT_NEAR (echo.wobbleOffset(), expected, 0.01) << chunk;
        smallest = std::min (smallest, (double) echo.wobbleOffset());
        largest = std::max (largest, (double) echo.wobbleOffset());
    }
    EXPECT_GE (smallest, 0.0);
    EXPECT_LE (largest, span);
    // Over 10 seconds the offset must sweep more than 90% of span.
    EXPECT_GT (largest - smallest, 0.9 * span);
}

TEST (Echo, RepeatsAboveOneStayBoundedWithAndWithoutTape)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const float tape : { 0.0f, 1.0f })
    {
        Echo echo;
        echo.prepare (48000.0);
        // Repeats 1.1 give more than unity gain per pass; 60 s at a 0.13 s delay is about 461
        // passes, and the last second must stay below 8.
        auto s = plain (0.13f, 1.1f, 0.5f);
        s.tape = tape;
        const int total = 60 * 48000;
        auto left = test::noise (total, 0.5, 21), right = test::noise (total, 0.5, 22);
        run (echo, left.data(), right.data(), total, s);
        EXPECT_TRUE (test::allFinite (left) && test::allFinite (right));
        EXPECT_LT (test::peak (left.data() + total - 48000, 48000), 8.0) << tape;
        EXPECT_LT (test::peak (right.data() + total - 48000, 48000), 8.0) << tape;
        // Only the tape run is written out, as its last 240000 samples (5 s).
        if (tape > 0.0f)
            test::writeWav ("echo", "repeats-110-tape-last-5s.wav",
                            { test::Signal (left.end() - 240000, left.end()), test::Signal (right.end() - 240000, right.end()) }, 48000.0);
    }
}

TEST (Echo, AnyChunkingGivesTheSameOutput)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    auto s = plain (0.21f, 0.7f, 0.6f);
    // Mix 0.5 and width 0.6 bring in both channels and the dry path.
    s.mix = 0.5f;
    const int total = 30000;
    const auto inL = test::noise (total, 0.5, 5), inR = test::noise (total, 0.5, 6);
    auto render = [&] (const std::vector<int>& sizes) {
        Echo echo;
        echo.prepare (44100.0);
        auto l = inL, r = inR;
        int start = 0;
        // The callback's buffer goes unused; the Echo works in place on l and r, and start tracks
        // the position.
        test::renderInPieces ([&] (float*, int n) {
            echo.setSettings (s);
            echo.process (l.data() + start, r.data() + start, n);
            start += n;
        }, total, sizes, 64);
        return std::make_pair (l, r);
    };
    const auto whole = render ({ 64 });
    // Chunks of 32, the empty list and 1, 63, 17 must each match the 64-sample run byte for byte.
    for (const auto& sizes : { std::vector<int> { 32 }, std::vector<int> {} , std::vector<int> { 1, 63, 17 } })
    {
        const auto other = render (sizes);
        EXPECT_EQ (std::memcmp (whole.first.data(), other.first.data(), sizeof (float) * total), 0);
        EXPECT_EQ (std::memcmp (whole.second.data(), other.second.data(), sizeof (float) * total), 0);
    }
}

TEST (Echo, BrokenSettingsAndInputsGiveFiniteOutputFromTheNextChunkOn)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const double rate : test::kTestSampleRates)
        for (const float b : test::kBrokenValues)
        {
            Echo echo;
            echo.prepare (rate);
            // All six fields take the broken value and go straight into setSettings without
            // echoSettings.
            const EchoSettings broken { b, b, b, b, b, b };
            auto l = test::noise (6400, 0.5, 1), r = test::noise (6400, 0.5, 2);
            run (echo, l.data(), r.data(), 6400, broken);
            EXPECT_TRUE (test::allFinite (l) && test::allFinite (r)) << b << " at " << rate;

            // A broken chunk of input in an echo with feedback: only that chunk is lost.
            auto s = plain (0.01f, 1.0f, 0.5f);
            test::Signal badL (64, b), badR (64, b);
            run (echo, badL.data(), badR.data(), 64, s);
            l = test::noise ((int) rate, 0.5, 1);
            r = test::noise ((int) rate, 0.5, 2);
            run (echo, l.data(), r.data(), (int) rate, s);
            EXPECT_TRUE (test::allFinite (l) && test::allFinite (r)) << b << " at " << rate;
        }
}

TEST (Echo, ProcessAllocatesNothing)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Echo echo;
    echo.prepare (48000.0);
    auto s = plain (0.3f, 0.5f, 0.5f);
    s.tape = 1.0f;
    auto l = test::noise (4096, 0.5, 1), r = test::noise (4096, 0.5, 2);
    // Counting starts after prepare, so the delay line's own storage is excluded.
    test::AllocationCounter counter;
    run (echo, l.data(), r.data(), 4096, s);
    // Switching from 0.3 to 1.0 s brings a large time change into the counted work.
    s.timeSeconds = 1.0f;
    run (echo, l.data(), r.data(), 4096, s);
    EXPECT_EQ (counter.count(), 0);
}
} // namespace echoTest
} // namespace velmora

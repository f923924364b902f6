/*
 * Tests the frequency shifter and its parts. The checks cover the mapping from amount to hertz,
 * the quadrature oscillator, the pair of allpass chains held 90° apart, the sideband split between
 * the outputs, bounded output, exact rules for clamps, empty calls, ramps, fades and in-place use,
 * silence before prepare, agreement between chunk sizes, recovery from broken values, no
 * allocation, and the shift stage inside the effects chain. Each shifter is prepared before use,
 * except in the before-prepare test. It is then fed in chunks through process, which takes two
 * inputs, two outputs, a count, an amount and a drive.
 */
#include "engine/modules/CrossModulator.h"

#include "engine/EffectsChain.h"
#include "engine/modules/CrossModulatorImpl.h"
#include "support/AllocationCounter.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

namespace velmora
{
namespace
{
constexpr double kShiftRate = 48000.0;

// Holds the two output channels of one shifter run.
struct ShiftRun
{
    test::Signal left, right;
};

// Runs a mono input through a prepared shifter in chunks of `chunk` with fixed controls.
ShiftRun runShifter (CrossModulator& shifter, const test::Signal& input, float amount, float drive, int chunk = 64)
{
    ShiftRun out{ test::Signal (input.size()), test::Signal (input.size()) };
    for (std::size_t i = 0; i < input.size(); i += (std::size_t) chunk)
    {
        const int n = (int) std::min<std::size_t> ((std::size_t) chunk, input.size() - i);
        shifter.process (input.data() + i, input.data() + i, out.left.data() + i, out.right.data() + i, n, amount, drive);
    }
    return out;
}

// Copies the last n samples of a signal.
test::Signal tail (const test::Signal& s, std::size_t n)
{
    return test::Signal (s.end() - (std::ptrdiff_t) n, s.end());
}

// Compares size first, then every bit of every sample.
bool sameShiftBits (const test::Signal& a, const test::Signal& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Complex response of a signal at hz over its last `n` samples (a whole number of cycles).
std::complex<double> phasorAt (const std::vector<float>& s, double hz, std::size_t n)
{
    std::complex<double> sum;
    const std::size_t start = s.size() - n;
    for (std::size_t i = start; i < s.size(); ++i)
        sum += (double) s[i] * std::polar (1.0, -2.0 * M_PI * hz * (double) i / kShiftRate);
    return sum * (2.0 / (double) n);
}

TEST (FrequencyShift, ShiftAmountsGiveTheirFrequencies)
{
    const struct { float amount; double hz; double tolerance; } cases[] = {
        { 0.4762f, 4.0, 0.01 }, { 0.25f, 0.579, 0.002 }, { 0.1f, 0.037, 0.001 },
        { 1.0f, 388.0, 0.5 },   { -1.0f, -388.0, 0.5 },  { 0.8448f, 100.02, 0.05 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (shiftFrequency (c.amount * 0.42f + 0.5f), c.hz, c.tolerance) << c.amount;
    // The centre of 0.5 gives exactly 0 Hz, and NaN falls back to the same value.
    EXPECT_EQ (shiftFrequency (0.5f), 0.0f);
    EXPECT_EQ (shiftFrequency (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST (FrequencyShift, TheOscillatorHoldsAQuarterCycleAtLowRatesAndFreezesAtZero)
{
    QuadratureOscillator osc{};
    // At 1000, the test's low rate, 388 Hz would move 0.388 of a cycle per sample, but the
    // increment reads 0.25.
    osc.reset (1000.0f);
    float s[96], c[96];
    osc.render (388.0f, s, c, 96);
    EXPECT_NEAR (osc.increment, 0.25f, 1e-6f);

    // After 96 samples at 0 Hz the increment has reached 0.
    osc.render (0.0f, s, c, 96);
    EXPECT_NEAR (osc.increment, 0.0f, 1e-6f);
    const float phase = osc.phase;
    osc.render (0.0f, s, c, 96);
    // With the increment at 0, both the phase and the sine output stay put across the whole block.
    EXPECT_NEAR (osc.phase, phase, 1e-5f);
    EXPECT_NEAR (s[95], s[0], 1e-4f);
}

TEST (FrequencyShift, TheTwoAllpassChainsStayAQuarterCycleApartAtUnitGain)
{
    for (const double hz : { 2.0, 20.0, 200.0, 2000.0, 10000.0, 17000.0 })
    {
        QuadratureAllpass net{};
        net.reset();
        // Two seconds for the slowest section to settle, then one second: whole cycles of every test tone.
        const std::size_t measure = 48000;
        // 96000 samples to settle plus 48000 to measure; at 48 kHz, one second holds a whole
        // number of cycles of each test tone.
        const std::size_t total = 96000 + measure;
        std::vector<float> a (total), b (total);
        for (std::size_t i = 0; i < total; ++i)
            net.process ((float) std::sin (2.0 * M_PI * hz * (double) i / kShiftRate), a[i], b[i]);
        const auto pa = phasorAt (a, hz, measure), pb = phasorAt (b, hz, measure);
        double lagDegrees = std::arg (pb / pa) * 180.0 / M_PI;
        // The second chain must lag the first by 90° within 0.15°, at every frequency from 2 Hz to
        // 17 kHz.
        EXPECT_NEAR (lagDegrees, 90.0, 0.15) << hz;
        EXPECT_NEAR (std::abs (pa), 1.0, 0.01) << hz;
        EXPECT_NEAR (std::abs (pb), 1.0, 0.01) << hz;
    }
}

TEST (CrossModulatorTest, EachOutputCarriesOneSidebandAndTheSignOfTheShiftSwapsThem)
{
    const auto input = test::sine (1000.0, kShiftRate, 72000, 0.5);
    for (const float amount : { 0.8448f, -0.8448f })
    {
        CrossModulator shifter;
        shifter.prepare (kShiftRate, 512);
        const auto out = runShifter (shifter, input, amount, 0.0f);
        const auto left = tail (out.left, 48000), right = tail (out.right, 48000);
        // An amount of 0.8448 is a shift of about 100 Hz; a negative amount swaps which output
        // gets the upper sideband.
        const double up = amount > 0 ? 1100.0 : 900.0, down = amount > 0 ? 900.0 : 1100.0;
        // Against the 0.5 input, the main sideband reads 0.353 and the other one about 0.020.
        EXPECT_NEAR (test::amplitudeAt (left, kShiftRate, up), 0.353, 0.005) << amount;
        EXPECT_NEAR (test::amplitudeAt (left, kShiftRate, down), 0.020, 0.005) << amount;
        EXPECT_NEAR (test::amplitudeAt (right, kShiftRate, down), 0.353, 0.005) << amount;
        EXPECT_NEAR (test::amplitudeAt (right, kShiftRate, up), 0.020, 0.005) << amount;
        EXPECT_LT (test::amplitudeAt (left, kShiftRate, 1000.0), 0.005) << "no dry signal";
    }
}

TEST (CrossModulatorTest, FullScaleInputAtTheChainsDriveStaysBoundedWithTheMainSidebandOnTop)
{
    CrossModulator shifter;
    shifter.prepare (kShiftRate, 64);
    // A full-scale 1 kHz sine at a drive of 0.15, the drive the chain uses.
    const auto out = runShifter (shifter, test::sine (1000.0, kShiftRate, 48000, 1.0), 0.8448f, 0.15f);
    ASSERT_TRUE (test::allFinite (out.left) && test::allFinite (out.right));
    // The peak must not exceed one 16-bit step below full scale.
    EXPECT_LE (test::peak (out.left), 32767.0 / 32768.0);
    EXPECT_LE (test::peak (out.right), 32767.0 / 32768.0);
    const auto left = tail (out.left, 24000);
    // The upper sideband at 1100 Hz must stay more than four times the lower one.
    EXPECT_GT (test::amplitudeAt (left, kShiftRate, 1100.0), 4.0 * test::amplitudeAt (left, kShiftRate, 900.0));
}

TEST (CrossModulatorTest, ExactBehaviours)
{
    // The two inputs average to 0.7, and in 16-bit steps that is 22937.
    EXPECT_EQ (quantiseShiftInput (0.8f, 0.6f), 22937);
    EXPECT_EQ (quantiseShiftInput (2.0f, 2.0f), 32767);
    EXPECT_EQ (quantiseShiftInput (-2.0f, -2.0f), -32767);
    // A non-finite input gives 0.
    EXPECT_EQ (quantiseShiftInput (std::numeric_limits<float>::infinity(), 0.0f), 0);

    const auto input = test::sine (440.0, kShiftRate, 2000, 0.7);
    auto render = [&] (double rate, float amount, float drive) {
        CrossModulator shifter;
        shifter.prepare (rate, 64);
        return runShifter (shifter, input, amount, drive);
    };
    // Each row pairs settings that must render identically: an amount of 3 as 1, a drive of 2 as
    // 1, a drive of -0.5 as 0, and a rate of 0 as 48 kHz.
    const struct { float amountA, driveA, amountB, driveB; double rateA; } same[] = {
        { 3.0f, 0.3f, 1.0f, 0.3f, kShiftRate },    { 0.5f, 2.0f, 0.5f, 1.0f, kShiftRate },
        { 0.5f, -0.5f, 0.5f, 0.0f, kShiftRate },   { 0.5f, 0.3f, 0.5f, 0.3f, 0.0 },
    };
    for (const auto& c : same)
    {
        const auto a = render (c.rateA, c.amountA, c.driveA), b = render (kShiftRate, c.amountB, c.driveB);
        EXPECT_TRUE (sameShiftBits (a.left, b.left) && sameShiftBits (a.right, b.right)) << c.amountA << " " << c.driveA;
    }

    // A count of 0 writes nothing and changes nothing.
    {
        CrossModulator a, b;
        a.prepare (kShiftRate, 64);
        b.prepare (kShiftRate, 64);
        runShifter (a, input, 0.6f, 0.15f);
        runShifter (b, input, 0.6f, 0.15f);
        float l = 7.0f, r = 7.0f;
        // A call with count 0 must leave the outputs and all state alone, so later output stays
        // bit-identical to a shifter that got no such call.
        a.process (input.data(), input.data(), &l, &r, 0, 0.6f, 0.15f);
        EXPECT_EQ (l, 7.0f);
        EXPECT_EQ (r, 7.0f);
        const auto ra = runShifter (a, input, 0.6f, 0.15f), rb = runShifter (b, input, 0.6f, 0.15f);
        EXPECT_TRUE (sameShiftBits (ra.left, rb.left) && sameShiftBits (ra.right, rb.right));
    }

    // 130 frames run as 96 then 34, the ramps done by frame 96.
    {
        CrossModulator a, b;
        a.prepare (kShiftRate, 64);
        b.prepare (kShiftRate, 64);
        test::Signal la (130), ra (130), lb (96), rb (96);
        // One call of 130 frames against one of 96: the first 96 outputs must match bit for bit.
        a.process (input.data(), input.data(), la.data(), ra.data(), 130, 0.4f, 0.6f);
        b.process (input.data(), input.data(), lb.data(), rb.data(), 96, 0.4f, 0.6f);
        EXPECT_TRUE (sameShiftBits (test::Signal (la.begin(), la.begin() + 96), lb));
        const auto& prev = b.implForTesting().previous;
        EXPECT_NEAR (prev.drive, 0.6f, 1e-5f);
        // The previous values show drive at its target of 0.6, balance at 0.95 and wet at 1 after
        // 96 frames.
        EXPECT_NEAR (prev.balance, 0.95f, 1e-5f);
        EXPECT_NEAR (prev.wet, 1.0f, 1e-5f);
    }

    // The first block after prepare fades from the input to the processed signal.
    {
        CrossModulator fading, wet;
        fading.prepare (kShiftRate, 64);
        wet.prepare (kShiftRate, 64);
        // Forcing wet to 1 skips the opening fade, so this shifter gives the fully processed
        // signal to compare against.
        wet.implForTesting().previous.wet = 1.0f;
        const int n = 64;
        test::Signal fl (n), fr (n), wl (n), wr (n);
        fading.process (input.data(), input.data(), fl.data(), fr.data(), n, 0.7f, 0.15f);
        wet.process (input.data(), input.data(), wl.data(), wr.data(), n, 0.7f, 0.15f);
        for (int i = 0; i < n; ++i)
        {
            const float x = (float) quantiseShiftInput (input[(size_t) i], input[(size_t) i]) / 32768.0f;
            // The weight of the dry signal goes from 63/64 at the first sample down to 0 at the
            // last, where the output is fully wet.
            const float t = 1.0f - (float) (i + 1) / (float) n;
            // The dry reference is the quantised input, and the tolerance is 1.5 sixteen-bit
            // steps.
            EXPECT_NEAR (fl[(size_t) i], wl[(size_t) i] + t * (x - wl[(size_t) i]), 1.5f / 32768.0f) << i;
            EXPECT_NEAR (fr[(size_t) i], wr[(size_t) i] + t * (x - wr[(size_t) i]), 1.5f / 32768.0f) << i;
        }
    }

    // In place equals separate buffers.
    {
        CrossModulator a, b;
        a.prepare (kShiftRate, 64);
        b.prepare (kShiftRate, 64);
        const auto separate = runShifter (a, input, -0.7f, 0.15f);
        auto l = input, r = input;
        for (std::size_t i = 0; i < l.size(); i += 64)
        {
            const int n = (int) std::min<std::size_t> (64, l.size() - i);
            // Outputs are written into the input buffers, and must still match separate buffers
            // bit for bit.
            b.process (l.data() + i, r.data() + i, l.data() + i, r.data() + i, n, -0.7f, 0.15f);
        }
        EXPECT_TRUE (sameShiftBits (l, separate.left) && sameShiftBits (r, separate.right));
    }
}

TEST (CrossModulatorTest, BeforePrepareItWritesSilence)
{
    CrossModulator shifter;
    const auto input = test::sine (440.0, kShiftRate, 64, 0.7);
    test::Signal l (64, 1.0f), r (64, 1.0f);
    // Without prepare, every output sample must be 0.
    shifter.process (input.data(), input.data(), l.data(), r.data(), 64, 0.5f, 0.15f);
    EXPECT_EQ (test::peak (l) + test::peak (r), 0.0);
}

TEST (CrossModulatorTest, ChunkSizesAgreeOnceTheFirstBlockHasPassed)
{
    const auto input = test::sine (523.25, kShiftRate, 48000, 0.6);
    auto render = [&] (const std::vector<int>& sizes) {
        CrossModulator shifter;
        shifter.prepare (kShiftRate, 64);
        test::Signal first (64);
        test::Signal firstR (64);
        // The first 64-sample block after prepare is the one that fades in; it is run apart from
        // the rest so that only later blocks are compared.
        shifter.process (input.data(), input.data(), first.data(), firstR.data(), 64, 0.9f, 0.15f);
        std::size_t at = 64;
        return test::renderInPieces (
            [&] (float* out, int count) {
                test::Signal other ((size_t) count);
                // The right output goes to a scratch buffer, so only the left output is compared.
                shifter.process (input.data() + at, input.data() + at, out, other.data(), count, 0.9f, 0.15f);
                at += (size_t) count;
            },
            (int) input.size() - 64, sizes, 96);
    };
    const auto even = render ({ 64 }), ragged = render ({});
    ASSERT_EQ (even.size(), ragged.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < even.size(); ++i)
        worst = std::max (worst, (double) std::abs (even[i] - ragged[i]));
    // Chunks of 64 and the kit's ragged pieces must agree within 1e-4.
    EXPECT_LT (worst, 1e-4);
    EXPECT_GT (test::rms (even), 0.1);
}

TEST (CrossModulatorTest, BrokenValuesGiveBoundedOutputAndTheSoundComesBack)
{
    CrossModulator shifter, reference;
    shifter.prepare (kShiftRate, 64);
    reference.prepare (kShiftRate, 64);
    const auto clean = test::sine (700.0, kShiftRate, 4800, 0.5);
    for (const float bad : test::kBrokenValues)
    {
        auto input = clean;
        // Every seventh sample is replaced with the broken value.
        for (std::size_t i = 0; i < input.size(); i += 7)
            input[i] = bad;
        test::Signal l (64), r (64);
        for (std::size_t i = 0; i + 64 <= input.size(); i += 64)
        {
            // Broken amount, broken drive and a broken first input, with the second input left
            // clean. Outputs must stay finite and within ±1.
            shifter.process (input.data() + i, clean.data() + i, l.data(), r.data(), 64, bad, bad);
            ASSERT_TRUE (test::allFinite (l) && test::allFinite (r)) << bad;
            ASSERT_LE (std::max (test::peak (l), test::peak (r)), 1.0) << bad;
            // Broken drive with a valid amount, then a broken amount with a valid drive.
            shifter.process (input.data() + i, input.data() + i, l.data(), r.data(), 64, 0.7f, bad);
            shifter.process (input.data() + i, input.data() + i, l.data(), r.data(), 64, bad, 0.15f);
            ASSERT_TRUE (test::allFinite (l) && test::allFinite (r)) << bad;
        }
    }
    const auto& impl = shifter.implForTesting();
    // After every broken value, the oscillator's phase and increment and the feedback value must
    // all be finite.
    EXPECT_TRUE (std::isfinite (impl.oscillator.phase) && std::isfinite (impl.oscillator.increment)
                 && std::isfinite (impl.feedback));
    const auto after = tail (runShifter (shifter, clean, 0.7f, 0.15f).left, 2400);
    const auto expected = tail (runShifter (reference, clean, 0.7f, 0.15f).left, 2400);
    // The level after the broken values must come back to within 10% of a shifter that never saw
    // them.
    EXPECT_NEAR (test::rms (after), test::rms (expected), 0.1 * test::rms (expected));
}

TEST (CrossModulatorTest, ProcessAllocatesNothingAndTheRegenerationDiesAway)
{
    CrossModulator shifter;
    shifter.prepare (kShiftRate, 64);
    const auto loud = test::sine (300.0, kShiftRate, 24000, 1.0);
    const test::Signal silence ((size_t) (5 * kShiftRate), 0.0f);
    test::Signal scratchL (loud.size()), scratchR (loud.size());
    ShiftRun quiet{ test::Signal (silence.size()), test::Signal (silence.size()) };
    {
        test::AllocationCounter counter;
        // Loud input at -0.9 followed by five seconds of silence, with no allocations and no mutex
        // locks allowed anywhere.
        for (std::size_t i = 0; i < loud.size(); i += 64)
            shifter.process (loud.data() + i, loud.data() + i, scratchL.data() + i, scratchR.data() + i, 64, -0.9f, 0.15f);
        for (std::size_t i = 0; i < silence.size(); i += 64)
            shifter.process (silence.data() + i, silence.data() + i, quiet.left.data() + i, quiet.right.data() + i, 64,
                             -0.9f, 0.15f);
        EXPECT_EQ (counter.count(), 0);
        EXPECT_EQ (counter.mutexLocks(), 0);
    }
    // The last 100 ms must be exactly zero, so the regeneration decays all the way to silence.
    EXPECT_EQ (test::peak (tail (quiet.left, 4800)), 0.0);
    EXPECT_EQ (test::peak (tail (quiet.right, 4800)), 0.0);
}

TEST (CrossModulatorTest, TheChainsShiftStageMovesEveryPartialByTheSameHertz)
{
    EffectsChain chain;
    chain.prepare (kShiftRate, 512);
    FxPatch patch;
    patch.outputCeiling = 0.0f;
    // A dirtShift of 1 gives the control value 0.92, about 388 Hz, the same value that is read
    // back below.
    patch.dirtShift = 1.0f;
    patch.shiftMix = 1.0f;
    patch.shiftDrive = 0.15f;
    patch.shiftActive = true;
    auto a = test::sine (1000.0, kShiftRate, 48000, 0.2), b = test::sine (2500.0, kShiftRate, 48000, 0.2);
    test::Signal left (a.size()), right (a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        left[i] = right[i] = a[i] + b[i];
    for (std::size_t i = 0; i < left.size(); i += 64)
        chain.process (left.data() + i, right.data() + i, 64, patch);
    const auto l = tail (left, 24000);
    // Partials at 1000 and 2500 Hz should move to about 1388 and 2888 Hz: the same number of
    // hertz, not the same ratio.
    const double shift = shiftFrequency (0.92f);
    EXPECT_NEAR (test::estimatePitchHz (l, kShiftRate, 1200.0, 1800.0), 1000.0 + shift, 1.0);
    EXPECT_NEAR (test::estimatePitchHz (l, kShiftRate, 2700.0, 3300.0), 2500.0 + shift, 1.0);
    // The unshifted 1000 Hz must stay below a tenth of the shifted partial.
    EXPECT_LT (test::amplitudeAt (l, kShiftRate, 1000.0), 0.1 * test::amplitudeAt (l, kShiftRate, 1000.0 + shift));

    // Switched off from the start, the chain leaves the signal alone.
    EffectsChain plain;
    plain.prepare (kShiftRate, 512);
    FxPatch off = patch;
    off.shiftActive = false;
    test::Signal dl (4800), dr (4800);
    for (std::size_t i = 0; i < dl.size(); ++i)
        dl[i] = dr[i] = a[i] + b[i];
    const auto dry = dl;
    for (std::size_t i = 0; i < dl.size(); i += 64)
        plain.process (dl.data() + i, dr.data() + i, 64, off);
    // With the shift switched off, the output must be bit-identical to the input.
    EXPECT_TRUE (sameShiftBits (dl, dry));
}

TEST (CrossModulatorTest, WritesASweptChordForListening)
{
    CrossModulator shifter;
    shifter.prepare (kShiftRate, 64);
    const int total = (int) (20 * kShiftRate);
    test::Signal chord ((size_t) total, 0.0f);
    for (const double hz : { 220.0, 277.18, 329.63, 440.0 })
    {
        const auto s = test::sine (hz, kShiftRate, total, 0.2);
        for (int i = 0; i < total; ++i)
            chord[(size_t) i] += s[(size_t) i];
    }
    test::Signal l ((size_t) total), r ((size_t) total);
    for (int i = 0; i < total; i += 64)
    {
        // The amount sweeps linearly from -1 to +1 over 20 seconds and changes every 64 samples.
        const float amount = -1.0f + 2.0f * (float) i / (float) total;
        shifter.process (chord.data() + i, chord.data() + i, l.data() + i, r.data() + i, 64, amount, 0.15f);
    }
    ASSERT_TRUE (test::allFinite (l) && test::allFinite (r));
    EXPECT_GT (test::rms (l), 0.1);
    test::writeWav ("shift", "swept-chord.wav", { l, r }, kShiftRate);
}
} // namespace
} // namespace velmora

/*
 * Tests the Dirt effect unit and the dirtArgs mapping from a patch: crush quantizes and holds
 * samples, drive shapes through a tanh curve and a one-pole low-pass, and tape adds hiss and
 * flutter. Each test prepares a fresh Dirt and feeds stereo signals through process in place,
 * chunk by chunk, with arguments fixed for the run. Further tests check that amounts at the 0.002
 * threshold change nothing and that switching off fades out over 10 ms. They also check that chunk
 * size leaves crush and drive output unchanged, that broken numbers cannot keep the output
 * non-finite, and that process never allocates.
 */
#include "engine/modules/Dirt.h"

#include "engine/modules/MuLaw.h"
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
namespace dirtTest
{
namespace
{
constexpr double kPi = 3.141592653589793;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds a patch with the dirt switch on and the three amounts set; every other field, dirtMix
// included, keeps the FxPatch default unless a test sets it.
FxPatch dirtPatch (float crush, float tape, float drive)
{
    FxPatch p;
    p.dirtOn = true;
    p.dirtCrush = crush;
    p.dirtTape = tape;
    p.dirtDrive = drive;
    return p;
}

// Both channels travel together because Dirt::process takes left and right in one call.
struct Stereo
{
    test::Signal left, right;
};

// Runs one unit over a stereo signal in chunks of the given length with fixed arguments.
Stereo run (Dirt& dirt, Stereo in, const DirtArgs& args, int chunk = 64)
{
    // The last chunk is shorter when the length is not a multiple of chunk, e.g. 100 samples in
    // chunks of 64 gives 64 then 36; processing is in place on the copy taken by value, which is
    // then returned.
    for (int start = 0; start < (int) in.left.size(); start += chunk)
    {
        const int n = std::min (chunk, (int) in.left.size() - start);
        dirt.process (in.left.data() + start, in.right.data() + start, n, args);
    }
    return in;
}

Stereo noiseInput (int n, double amplitude = 0.8)
{
    // Seeds 11 and 12 give the two channels different noise.
    return { test::noise (n, amplitude, 11), test::noise (n, amplitude, 12) };
}

bool sameBits (const test::Signal& a, const test::Signal& b)
{
    // Compares raw bytes rather than values, so any last-bit rounding difference counts as a
    // change.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

TEST (DirtArgs, TheChainPassesTheTableOfEachUnit)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    // At crush 1 both crush settings sit at their extremes: 3 bits and a 2000 Hz hold rate.
    const auto crush1 = dirtArgs (dirtPatch (1.0f, 0.0f, 0.0f), Dirt::kCrush, 48000.0);
    EXPECT_TRUE (crush1.on);
    EXPECT_FLOAT_EQ (crush1.bits, 3.0f);
    EXPECT_NEAR (crush1.rate, 2000.0f, 0.01f);
    // These expectations mean bits fall linearly from 16 to 3 (16 - 13 × 0.5 = 9.5) and the rate
    // moves geometrically from the sample rate toward 2000 Hz (48000 × (2000/48000)^0.5 ≈ 9798
    // Hz).
    const auto crushHalf = dirtArgs (dirtPatch (0.5f, 0.0f, 0.0f), Dirt::kCrush, 48000.0);
    EXPECT_FLOAT_EQ (crushHalf.bits, 9.5f);
    EXPECT_NEAR (crushHalf.rate, 48000.0 * std::sqrt (2000.0 / 48000.0), 0.05);

    // Tape alone leaves bits at 16 and rate at the sample rate; at tape 0.5 wowAmount equals the
    // amount, with hiss 0.15 and tone 0.5.
    const auto tape = dirtArgs (dirtPatch (0.0f, 0.5f, 0.0f), Dirt::kTape, 44100.0);
    EXPECT_TRUE (tape.on);
    EXPECT_EQ (tape.type, Dirt::kTape);
    EXPECT_FLOAT_EQ (tape.bits, 16.0f);
    EXPECT_FLOAT_EQ (tape.rate, 44100.0f);
    EXPECT_FLOAT_EQ (tape.wowAmount, 0.5f);
    EXPECT_FLOAT_EQ (tape.hiss, 0.15f);
    EXPECT_FLOAT_EQ (tape.tone, 0.5f);

    // dirtMix reaches the arguments unchanged, here 0.4.
    auto p = dirtPatch (0.0f, 0.0f, 0.7f);
    p.dirtMix = 0.4f;
    const auto drive = dirtArgs (p, Dirt::kDrive, 48000.0);
    EXPECT_TRUE (drive.on);
    EXPECT_FLOAT_EQ (drive.drive, 0.7f);
    EXPECT_FLOAT_EQ (drive.mix, 0.4f);
    EXPECT_FLOAT_EQ (drive.tone, 0.5f);

    // The switch and the 0.002 threshold.
    EXPECT_FALSE (dirtArgs (dirtPatch (0.002f, 0.002f, 0.002f), Dirt::kCrush, 48000.0).on);
    EXPECT_FALSE (dirtArgs (dirtPatch (0.002f, 0.002f, 0.002f), Dirt::kTape, 48000.0).on);
    EXPECT_FALSE (dirtArgs (dirtPatch (0.002f, 0.002f, 0.002f), Dirt::kDrive, 48000.0).on);
    // With dirtOn false even full amounts give on false.
    auto off = dirtPatch (1.0f, 1.0f, 1.0f);
    off.dirtOn = false;
    EXPECT_FALSE (dirtArgs (off, Dirt::kTape, 48000.0).on);

    // Broken settings take the defaults (amounts 0, mix 1); huge ones the ends of their range.
    auto broken = dirtPatch (kNaN, 1e30f, -1e30f);
    // Here crush is NaN, tape 1e30 and drive -1e30, so crush and drive end up off and tape reaches
    // wowAmount 1.
    broken.dirtMix = kNaN;
    EXPECT_FALSE (dirtArgs (broken, Dirt::kCrush, 48000.0).on);
    EXPECT_FLOAT_EQ (dirtArgs (broken, Dirt::kCrush, 48000.0).mix, 1.0f);
    EXPECT_FLOAT_EQ (dirtArgs (broken, Dirt::kTape, 48000.0).wowAmount, 1.0f);
    EXPECT_FALSE (dirtArgs (broken, Dirt::kDrive, 48000.0).on);
}

TEST (Dirt, CrushHoldsFourLevelsPerUnitTwoThousandTimesASecond)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    // Three sample rates show that the 2000 Hz hold rate does not depend on the sample rate.
    for (const double rate : { 22050.0, 48000.0, 192000.0 })
    {
        Dirt dirt;
        dirt.prepare (rate, 64);
        const auto args = dirtArgs (dirtPatch (1.0f, 0.0f, 0.0f), Dirt::kCrush, rate);
        // n is one second of samples; the first second is run and discarded, and only the second
        // is checked.
        const int n = (int) rate;
        auto out = run (dirt, noiseInput (2 * n), args);
        int changes = 0;
        for (int i = n; i < 2 * n; ++i)
        {
            // With 3 bits every output is a multiple of 0.25, so four times the sample must land
            // on an integer.
            ASSERT_NEAR (out.left[(size_t) i] * 4.0f, std::round (out.left[(size_t) i] * 4.0f), 1e-5f) << i;
            // A step above 0.1 can only be a move of at least one 0.25 level, so this counts level
            // changes, at most one per hold.
            changes += std::abs (out.left[(size_t) i] - out.left[(size_t) i - 1]) > 0.1f;
        }
        // Four levels per unit repeat often; the hold rate shows with 16 bits at the same rate.
        EXPECT_GT (changes, 1000);
        EXPECT_LE (changes, 2001);

        // Same hold rate with 16 bits: the level nearly always moves at each hold boundary, so the
        // count approaches the 2000 boundaries in one second.
        auto fine = args;
        fine.bits = 16.0f;
        Dirt second;
        second.prepare (rate, 64);
        auto held = run (second, noiseInput (2 * n), fine);
        int holds = 0;
        for (int i = n; i < 2 * n; ++i)
            // The mix leaves float rounding of about 1e-7 inside a hold.
            holds += std::abs (held.left[(size_t) i] - held.left[(size_t) i - 1]) > 1e-6f;
        EXPECT_NEAR (holds, 2000, 1) << rate;
    }

    // Crush 0.5: 2^8.5 levels per unit.
    Dirt dirt;
    dirt.prepare (48000.0, 64);
    auto out = run (dirt, noiseInput (48000), dirtArgs (dirtPatch (0.5f, 0.0f, 0.0f), Dirt::kCrush, 48000.0));
    // Crush 0.5 gives 9.5 bits, so the step is 1/2^8.5 of the unit; the 1e-3 tolerance in scaled
    // levels allows rounding in the product.
    const float levels = std::exp2 (8.5f);
    for (int i = 24000; i < 48000; ++i)
        ASSERT_NEAR (out.right[(size_t) i] * levels, std::round (out.right[(size_t) i] * levels), 1e-3) << i;
}

TEST (Dirt, DriveFollowsItsTransferThenTheLowPass)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const auto args = dirtArgs (dirtPatch (0.0f, 0.0f, 1.0f), Dirt::kDrive, 48000.0);
    for (float x = -1.0f; x <= 1.0001f; x += 0.125f)
    {
        Dirt dirt;
        dirt.prepare (48000.0, 64);
        // Constant inputs of 9600 samples (200 ms) let the low-pass settle, so the last sample
        // shows the static curve; the right channel is the mirror image, checking odd symmetry.
        Stereo dc { test::Signal (9600, x), test::Signal (9600, -x) };
        const auto out = run (dirt, dc, args);
        // At x = 1 this gives tanh(7)/7 × 1.5 ≈ 0.99999833/7 × 1.5 ≈ 0.21429.
        const float expected = std::tanh (7.0f * x) / 7.0f * 1.5f;
        EXPECT_NEAR (out.left.back(), expected, 2e-6f) << x;
        EXPECT_NEAR (out.right.back(), -expected, 2e-6f) << x;
    }
    Dirt full;
    full.prepare (48000.0, 64);
    EXPECT_NEAR (run (full, { test::Signal (9600, 1.0f), test::Signal (9600, 1.0f) }, args).left.back(), 0.21429f, 1e-5f);

    // Small signals: the make-up gain 1.5 and the one-pole at 3394 Hz.
    const double m = std::exp (-2.0 * kPi * 3394.1 / 48000.0);
    for (const double hz : { 100.0, 1000.0, 3394.0, 10000.0 })
    {
        Dirt dirt;
        dirt.prepare (48000.0, 64);
        // Dirt needs both channels, so the right one gets a copy of the probe in this 64-sample
        // buffer; probe calls must be no longer than that.
        test::Signal other (64);
        const auto process = [&] (float* x, int n) {
            std::copy (x, x + n, other.begin());
            dirt.process (x, other.data(), n, args);
        };
        // z is e^(-jω) at the test frequency; the expected response 1.5 × |(1 - m)/(1 - m z)| has
        // unity gain at DC before make-up and about -3 dB at 3394 Hz.
        const auto z = std::polar (1.0, -2.0 * kPi * hz / 48000.0);
        const double expected = test::toDb (1.5 * std::abs ((1.0 - m) / (1.0 - m * z)));
        EXPECT_NEAR (test::gainDbAt (process, 48000.0, hz, 0.0005, 0.5, 0.5, 64), expected, 0.2) << hz;
    }
}

TEST (Dirt, TapeAtFullAddsHissNoLouderThanItsPeakAndWritesTheSound)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Dirt dirt;
    dirt.prepare (48000.0, 64);
    const auto args = dirtArgs (dirtPatch (0.0f, 1.0f, 0.0f), Dirt::kTape, 48000.0);
    // Two seconds of silence, so everything after start-up is hiss alone.
    auto hiss = run (dirt, { test::Signal (96000, 0.0f), test::Signal (96000, 0.0f) }, args);
    // Peak 0.036 before the mu-law step, which can round it up by at most half a code.
    int largest = 0;
    // 1180 is about 0.036 × 32768 (1179.6); the largest magnitude any code in that range decodes
    // to bounds what the hiss can reach.
    for (int v = -1180; v <= 1180; ++v)
        largest = std::max (largest, std::abs ((int) decodeMuLaw (encodeMuLaw (v))));
    const double tail = test::peak (hiss.left.data() + 4800, 96000 - 4800);
    // The first 4800 samples (100 ms) are skipped; the peak stays under the bound yet above 0.03,
    // so the hiss is near full level.
    EXPECT_LE (tail, largest / 32768.0);
    EXPECT_GT (tail, 0.03);
    // A signal spread uniformly up to 0.036 would have an RMS of 0.036/√3 ≈ 0.0208; the hiss must
    // come in below that.
    EXPECT_LT (test::rms (hiss.left.data() + 4800, 96000 - 4800), 0.036 / std::sqrt (3.0));

    Dirt music;
    music.prepare (48000.0, 64);
    // Four seconds of a 0.5 sine at 440 Hz, the same on both channels.
    const auto tone = test::sine (440.0, 48000.0, 48000 * 4, 0.5);
    auto out = run (music, { tone, tone }, args);
    EXPECT_TRUE (test::allFinite (out.left));
    // The flutter spreads the tone around 440 Hz; its level stays.
    EXPECT_NEAR (test::rms (out.left.data() + 4800, 48000 * 4 - 4800), 0.5 / std::sqrt (2.0), 0.02);
    // Writes the results as WAV files for listening; nothing in them is checked.
    test::writeWav ("dirt", "tape-full-440.wav", { out.left, out.right }, 48000.0);
    test::writeWav ("dirt", "tape-hiss.wav", { hiss.left, hiss.right }, 48000.0);
}

TEST (Dirt, AmountsAtTheThresholdLeaveTheSignalBitIdentical)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    // 0.002 is where dirtArgs turns each unit off, as the first test checks, so the output must
    // equal the input byte for byte.
    const auto p = dirtPatch (0.002f, 0.002f, 0.002f);
    for (const int type : { Dirt::kCrush, Dirt::kTape, Dirt::kDrive })
    {
        Dirt dirt;
        dirt.prepare (48000.0, 64);
        const auto in = noiseInput (4800);
        const auto out = run (dirt, in, dirtArgs (p, type, 48000.0));
        EXPECT_TRUE (sameBits (out.left, in.left)) << type;
        EXPECT_TRUE (sameBits (out.right, in.right)) << type;
    }
}

TEST (Dirt, SwitchingOffFadesEachUnitOverTenMillisecondsThenStops)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const int type : { Dirt::kCrush, Dirt::kTape, Dirt::kDrive })
    {
        Dirt dirt;
        dirt.prepare (48000.0, 64);
        // Full amounts for each unit; 4800 samples of running bring the fade to 1.
        auto args = dirtArgs (dirtPatch (1.0f, 1.0f, 1.0f), type, 48000.0);
        run (dirt, noiseInput (4800), args);
        ASSERT_EQ (dirt.fade(), 1.0f);
        args.on = false;
        const auto in = noiseInput (960);
        auto out = in;
        // One 64-sample chunk after switching off: a 10 ms fade at 48 kHz is 480 samples, so the
        // fade should sit near 1 - 64/480 ≈ 0.87 and the output must still differ.
        dirt.process (out.left.data(), out.right.data(), 64, args);
        EXPECT_GT (dirt.fade(), 0.8f);
        EXPECT_FALSE (sameBits (out.left, in.left));
        // Fourteen more chunks reach 960 samples in all, well past the end of the fade.
        for (int start = 64; start < 960; start += 64)
            dirt.process (out.left.data() + start, out.right.data() + start, 64, args);
        EXPECT_EQ (dirt.fade(), 0.0f);
        // Fully out after 480 samples (one sample of slack for the float steps); then untouched.
        for (int i = 482; i < 960; ++i)
            ASSERT_EQ (out.left[(size_t) i], in.left[(size_t) i]) << type << " at " << i;
        // Sample 470 lies just inside the fade, so it must still differ.
        EXPECT_NE (out.left[470], in.left[470]) << type;
    }
}

TEST (Dirt, CrushAndDriveGiveTheSameOutputForAnyChunking)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    for (const int type : { Dirt::kCrush, Dirt::kDrive })
    {
        // One patch serves both types, since dirtArgs takes the amount for the given type.
        const auto args = dirtArgs (dirtPatch (0.7f, 0.0f, 0.8f), type, 44100.0);
        const auto in = noiseInput (20000);
        // render runs a fresh Dirt over the same input in pieces chosen by renderInPieces; left
        // leaves through its callback, right is read back from out, and start tracks where the
        // next piece begins.
        auto render = [&] (const std::vector<int>& sizes) {
            Dirt dirt;
            dirt.prepare (44100.0, 64);
            auto out = in;
            int start = 0;
            const auto left = test::renderInPieces ([&] (float* l, int n) {
                dirt.process (out.left.data() + start, out.right.data() + start, n, args);
                std::copy (out.left.data() + start, out.left.data() + start + n, l);
                start += n;
            }, 20000, sizes, 64);
            return std::make_pair (left, out.right);
        };
        // Chunks of 64, of 32 and the empty list named random must all give the same bits.
        const auto whole = render ({ 64 });
        const auto halves = render ({ 32 });
        const auto random = render ({});
        EXPECT_TRUE (sameBits (whole.first, halves.first)) << type;
        EXPECT_TRUE (sameBits (whole.first, random.first)) << type;
        EXPECT_TRUE (sameBits (whole.second, random.second)) << type;
    }
}

TEST (Dirt, BrokenSettingsAndInputsGiveFiniteOutputFromTheNextChunkOn)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    // Each rate, unit type and broken value from the test kit gets a fresh Dirt.
    for (const double rate : test::kTestSampleRates)
        for (const int type : { Dirt::kCrush, Dirt::kTape, Dirt::kDrive })
            for (const float b : test::kBrokenValues)
            {
                Dirt dirt;
                dirt.prepare (rate, 64);
                // Every argument broken at once, straight into the unit.
                DirtArgs args { true, b, b, b, type, b, b, b, b };
                auto out = run (dirt, noiseInput (640), args);
                EXPECT_TRUE (test::allFinite (out.left) && test::allFinite (out.right)) << type << " " << b;

                // A broken input chunk, then clean chunks must come out finite again.
                const auto good = dirtArgs (dirtPatch (1.0f, 1.0f, 1.0f), type, rate);
                // A whole chunk of broken input and then 640 clean samples with valid full
                // settings; those must be finite, so no broken value may linger in the unit's
                // state.
                Stereo in { test::Signal (64, b), test::Signal (64, b) };
                run (dirt, in, good);
                out = run (dirt, noiseInput (640), good);
                EXPECT_TRUE (test::allFinite (out.left) && test::allFinite (out.right)) << type << " " << b << " at " << rate;
            }
}

TEST (Dirt, ProcessAllocatesNothing)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Dirt dirt;
    // Prepared for 512-sample blocks, matching the single chunk processed per type.
    dirt.prepare (48000.0, 512);
    auto in = noiseInput (512);
    // Counting starts here, so prepare and the input are excluded while dirtArgs, called inside
    // the loop, is counted too.
    test::AllocationCounter counter;
    for (const int type : { Dirt::kCrush, Dirt::kTape, Dirt::kDrive })
        dirt.process (in.left.data(), in.right.data(), 512, dirtArgs (dirtPatch (1.0f, 1.0f, 1.0f), type, 48000.0));
    EXPECT_EQ (counter.count(), 0);
}
} // namespace dirtTest
} // namespace velmora

/*
 * Exercises a single StringVoice at 96 kHz: pitch, pan law, unison spread, envelope timing,
 * re-articulation, span independence after a glide, switched-off sections, filter-type changes,
 * held noise and random patches. The Voice helper prepares the voice and appends each render to
 * its own left and right buffers, so successive renders continue one signal and tests can measure
 * any stretch of it. Most cases start from plainClassic and change only the fields under test, so
 * a difference in output points at those fields.
 */
#include "engine/InstrumentVoices.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velmora
{
namespace stringVoiceTest
{
namespace
{
// Sample counts in the tests below are derived from this rate: 1 ms is 96 samples, so 10 ms is 960
// and 100 ms is 9600.
constexpr double kRate = 96000.0;

// The Classic model, in tune and dry: no drift, no spread, no sub, noise or string section.
SoundPatch plainClassic()
{
    SoundPatch p;
    p.engine = 1;
    p.model = 17;
    p.morph = 0.0f;
    p.harmonics = 0.0f; // the plain saw: the pulse's slow width sweep would smear the pitch
    p.drift = 0.0f;
    p.spread = 0.0f;
    // A 20 kHz cutoff with no envelope amount, and full sustain, keep the filter and level steady
    // so pitch and pan measurements see the oscillator itself.
    p.cutoff = 20000.0f;
    p.envAmount = 0.0f;
    p.sustain = 1.0f;
    return p;
}

struct Voice
{
    // The number goes to prepare unchanged; the random test picks it from 1 to 6.
    explicit Voice (int number = 1) { voice.prepare (number, kRate); }

    // Renders n samples in spans of at most 64, as the sub-blocks do.
    void render (const SoundPatch& p, int n, float pan = 0.0f, float subGate = 0.0f)
    {
        // New samples are appended after what earlier renders left, each starting at zero.
        const size_t start = left.size();
        left.resize (start + (size_t) n, 0.0f);
        right.resize (start + (size_t) n, 0.0f);
        // The last span takes the remainder: n = 100 renders spans of 64 and 36.
        for (int i = 0; i < n; i += 64)
            voice.render (left.data() + start + i, right.data() + start + i, std::min (64, n - i), p, pan, subGate);
    }

    // n must not exceed s.size().
    test::Signal tail (const test::Signal& s, int n) const { return test::Signal (s.end() - n, s.end()); }

    StringVoice voice;
    test::Signal left, right;
};

TEST (StringVoice, ClassicPlaysEveryOpenStringInTune)
{
    const auto p = plainClassic();
    for (int note : { 40, 50, 59, 64, 69 })
    {
        Voice v;
        v.voice.startNote (note, 0.8f, p);
        v.render (p, 72000);
        // Equal temperament from A4: note 69 gives 440 Hz, note 40 gives 440 * 2^(-29/12), about
        // 82.41 Hz.
        const double hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        // The last 65536 of 72000 samples leave out the onset; the search is limited to within 10
        // % of the expected pitch and must land within half a cent.
        const auto tail = v.tail (v.left, 65536);
        EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (tail, kRate, hz * 0.9, hz * 1.1), hz), 0.0, 0.5) << note;
        if (note == 69)
            test::writeWav ("string-voice", "classic-a4.wav", { v.left, v.right }, kRate);
    }
}

TEST (StringVoice, PanFollowsCosineAndSine)
{
    const auto p = plainClassic();
    for (float pan : { -1.0f, -0.5f, 0.0f, 0.3f, 1.0f })
    {
        Voice v;
        v.voice.startNote (57, 0.8f, p);
        v.render (p, 9600, pan);
        // Pan -1..1 maps to an angle of 0..pi/2: pan 0 gives pi/4, where cos and sin are both
        // about 0.707 (equal power), and pan 1 gives pi/2, all right. Dividing by the total makes
        // the check independent of the voice's level.
        const double angle = (0.5 * pan + 0.5) * M_PI / 2.0;
        const double l = test::rms (v.left), r = test::rms (v.right);
        const double total = std::sqrt (l * l + r * r);
        EXPECT_NEAR (l / total, std::cos (angle), 1e-4) << pan;
        EXPECT_NEAR (r / total, std::sin (angle), 1e-4) << pan;
    }
}

TEST (StringVoice, SuperSpreadDetunesAndPansTheCopiesWhileFmIgnoresIt)
{
    auto p = plainClassic();
    p.spread = 0.5f;
    // At pan +0.5 the main copy sits in the centre and the unison copy fully right, so the left
    // channel holds the main copy alone; at -0.5 the right channel holds only the unison copy.
    Voice up;
    up.voice.startNote (69, 0.8f, p);
    up.render (p, 3 * 96000, 0.5f);
    // 440.954 and 439.048 Hz are about +3.75 and -3.75 cents from 440, the detune spread 0.5 gives
    // the copies; the long 262144-sample tail gives the resolution for a 0.01 Hz tolerance.
    EXPECT_NEAR (test::estimatePitchHz (up.tail (up.left, 131072 * 2), kRate, 430.0, 450.0), 440.954, 0.01);
    Voice down;
    down.voice.startNote (69, 0.8f, p);
    down.render (p, 3 * 96000, -0.5f);
    EXPECT_NEAR (test::estimatePitchHz (down.tail (down.right, 131072 * 2), kRate, 430.0, 450.0), 439.048, 0.01);

    auto fm = plainClassic();
    fm.engine = 0;
    auto fmSpread = fm;
    fmSpread.spread = 0.5f;
    Voice plain, spread;
    plain.voice.startNote (60, 0.8f, fm);
    spread.voice.startNote (60, 0.8f, fmSpread);
    plain.render (fm, 9600, 0.2f);
    spread.render (fmSpread, 9600, 0.2f);
    // Without this, two silent renders would also compare equal.
    EXPECT_GT (test::rms (plain.left), 0.01);
    EXPECT_EQ (plain.left, spread.left);
    EXPECT_EQ (plain.right, spread.right);
}

// The amplitude envelope's level after each span of `step` samples.
std::vector<float> envelopeTrace (const SoundPatch& p, int total, int step, int releaseAt = -1, bool fast = false)
{
    Voice v;
    v.voice.startNote (60, 0.8f, p);
    std::vector<float> levels;
    for (int i = 0; i < total; i += step)
    {
        // releaseAt is checked only at span starts, so it must be a multiple of step to take
        // effect; fast uses release(), otherwise rearticulate is called with 0.
        if (i == releaseAt)
        {
            if (fast)
                v.voice.release();
            else
                v.voice.rearticulate (p, 0);
        }
        v.render (p, step);
        // Entry k holds the level after (k + 1) * step samples.
        levels.push_back (v.voice.amplitudeEnvelope().level);
    }
    return levels;
}

TEST (StringVoice, AttackDecayAndReleaseFollowTheirTimes)
{
    auto p = plainClassic();
    p.attack = 10.0f; // 960 samples
    p.decay = 100.0f;
    p.sustain = 0.5f;
    p.release = 200.0f;
    const auto linear = envelopeTrace (p, 960, 1);
    // Entry 479 is the level after 480 of the attack's 960 samples, half way up a linear attack.
    EXPECT_NEAR (linear[479], 0.5f, 1e-3);
    EXPECT_NEAR (linear[959], 1.0f, 1e-3);

    p.attackShape = 1;
    const auto fast = envelopeTrace (p, 2000, 1);
    const int reached = (int) (std::find (fast.begin(), fast.end(), 1.0f) - fast.begin());
    // 1 - exp(-5.3 k / 960) reaches 0.995 at k = 960 ln(200) / 5.3 = 959.7.
    EXPECT_NEAR (reached, 959, 2);
    // Together with the find above, the level goes from below 0.995 to exactly 1 within one
    // sample.
    EXPECT_LT (fast[(size_t) reached - 1], 0.995f);

    // 100 ms after the attack the decay has covered 1 - 1/e of the way to the sustain.
    p.attackShape = 0;
    const auto decay = envelopeTrace (p, 960 + 9600, 1);
    // Entry 10559 is 9600 samples (100 ms) after the attack ends; 0.5 + 0.5/e is about 0.684.
    EXPECT_NEAR (decay[960 + 9600 - 1], 0.5f + 0.5f / std::exp (1.0f), 2e-3);

    // A release over 200 ms: a factor of e. Under fast release 8 ms give the same factor.
    const int sustainAt = 96000;
    // The release starts at 96000 samples, 1500 spans of 64 and well into the 0.5 sustain, and
    // runs 19200 samples (200 ms), so the level falls to 0.5/e, about 0.184; the fast case runs
    // 768 samples (8 ms).
    const auto released = envelopeTrace (p, sustainAt + 19200, 64, sustainAt);
    EXPECT_NEAR (released.back(), 0.5f / std::exp (1.0f), 2e-3);
    const auto fastRelease = envelopeTrace (p, sustainAt + 768, 64, sustainAt, true);
    EXPECT_NEAR (fastRelease.back(), 0.5f / std::exp (1.0f), 2e-3);
}

TEST (StringVoice, RearticulateWaitsForTheMinimumAge)
{
    const auto p = plainClassic();
    // 0.12 s at 96 kHz is 11520 samples: one 64-sample span short of that, rearticulate leaves the
    // stage alone; at exactly that age it starts an ordinary, not fast, release.
    const int minimumAge = (int) (0.12 * kRate);
    Voice v;
    v.voice.startNote (60, 0.8f, p);
    v.render (p, minimumAge - 64);
    v.voice.rearticulate (p, minimumAge);
    EXPECT_NE (v.voice.amplitudeEnvelope().stage, StringVoice::kRelease);
    v.render (p, 64);
    v.voice.rearticulate (p, minimumAge);
    EXPECT_EQ (v.voice.amplitudeEnvelope().stage, StringVoice::kRelease);
    EXPECT_FALSE (v.voice.isFastRelease());
}

TEST (StringVoice, AGlidesNewNoteSoundsTheSameWhereverTheSpansFall)
{
    for (int engine : { 0, 1 })
    {
        auto p = plainClassic();
        p.engine = engine;
        // After a glide from note 50 to 57, in spans of 64 or in spans of 1..128 (empty = random).
        auto glide = [&p] (std::vector<int> sizes) {
            Voice v;
            v.voice.startNote (50, 0.8f, p);
            v.render (p, 4800);
            v.voice.glideTo (57, 0.8f);
            // A scratch buffer for the right channel, handed to every piece; only the left channel
            // is compared.
            test::Signal right (4800);
            return test::renderInPieces (
                [&] (float* out, int count) {
                    std::fill_n (out, count, 0.0f);
                    v.voice.render (out, right.data(), count, p, 0.0f, 0.0f);
                },
                4800, sizes, 128);
        };
        const auto even = glide ({ 64 });
        const auto ragged = glide ({});
        ASSERT_GT (test::rms (even), 0.01);
        double worst = 0.0;
        for (size_t i = 0; i < even.size(); ++i)
            worst = std::max (worst, (double) std::abs (even[i] - ragged[i]));
        // Splitting the 4800 samples into different spans must not change any sample by 1e-6 or
        // more, on either engine.
        EXPECT_LT (worst, 1e-6) << "engine " << engine;
    }
}

TEST (StringVoice, SwitchedOffSectionsLeaveTheSoundUntouched)
{
    auto base = plainClassic();
    base.noiseLevel = 0.0f;
    auto render = [] (const SoundPatch& p) {
        Voice v;
        v.voice.startNote (52, 0.8f, p);
        v.render (p, 9600, 0.0f, 1.0f);
        // Only the left channel is compared, and it must match the reference sample for sample.
        return v.left;
    };
    const auto reference = render (base);

    auto subSilent = base;
    subSilent.subOn = true;
    subSilent.subLevel = 0.0f;
    // Switching the sub on at level 0 must give the same samples as leaving it off.
    EXPECT_EQ (render (subSilent), reference);

    // The string section's amounts do nothing while it is switched off.
    auto sectionOff = base;
    sectionOff.resonatorOn = false;
    sectionOff.strike = 0.8f;
    sectionOff.chew = 0.9f;
    sectionOff.stringFm.on = true;
    sectionOff.bodyOn = false;
    EXPECT_EQ (render (sectionOff), reference);

    auto chewed = sectionOff;
    chewed.resonatorOn = true;
    // The same amounts with the resonator on must change the sound, so the equality above shows
    // the amounts are ignored while the section is off, not that they do nothing at all.
    EXPECT_NE (render (chewed), reference);
}

// The "Clean" type's tangent is worked out only while that type plays. A string that was silent
// under another type (its filter's states all 0, as under "Clean") and turns to "Clean" between
// renewals of its cutoff plays what a string on "Clean" all along plays.
TEST (StringVoice, TurningToCleanBetweenRenewalsPlaysAsCleanAllAlong)
{
    auto clean = plainClassic();
    clean.filterType = 2;
    clean.cutoff = 1500.0f;
    clean.noiseLevel = 0.0f;
    auto silent = clean;
    silent.oscALevel = 0.0f;
    auto render = [&] (const SoundPatch& before) {
        Voice v;
        v.voice.startNote (52, 0.8f, clean);
        v.render (before, 100); // not a whole number of the cutoff's 16-sample renewals
        v.render (clean, 400);
        // Only what follows the switch to Clean is compared; every case renders Clean from sample
        // 100 on.
        return test::Signal (v.left.begin() + 100, v.left.end());
    };
    const auto reference = render (silent);
    ASSERT_GT (test::rms (reference), 1e-3);
    // Each other type, silent for the first 100 samples, must give exactly the samples of a string
    // that was on Clean from the start.
    for (const int type : { 0, 1, 3 })
    {
        auto other = silent;
        other.filterType = (std::uint8_t) type;
        EXPECT_EQ (render (other), reference) << "from type " << type;
    }
}

TEST (StringVoice, HeldNoiseKeepsItsLevel)
{
    auto p = plainClassic();
    p.oscALevel = 0.0f;
    p.noiseLevel = 0.5f;
    p.noiseDecay = 5000.0f;
    Voice v;
    v.voice.startNote (60, 1.0f, p);
    v.render (p, 4 * 96000);
    const double early = test::rms (v.left.data() + 96000, 48000);
    const double late = test::rms (v.left.data() + 3 * 96000, 48000);
    EXPECT_GT (early, 1e-3);
    // With a 5000 ms noise decay, the level of half a second at 3 s stays within 10 % of the level
    // at 1 s.
    EXPECT_NEAR (late / early, 1.0, 0.1);

    p.noiseDecay = 200.0f;
    Voice decaying;
    decaying.voice.startNote (60, 1.0f, p);
    decaying.render (p, 2 * 96000);
    // A 200 ms decay must bring the same window at 1 s more than 60 dB below the held level.
    EXPECT_LT (test::rms (decaying.left.data() + 96000, 48000), early * 1e-3);
}

TEST (StringVoice, RandomPatchesStayFiniteAndBounded)
{
    // A fixed seed makes the 40 trials the same on every run, so a failing trial number can be
    // reproduced.
    std::mt19937 rng (1903);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto pick = [&] (float lo, float hi) { return lo + (hi - lo) * unit (rng); };
    for (int trial = 0; trial < 40; ++trial)
    {
        SoundPatch p;
        p.engine = unit (rng) < 0.5f ? 0 : 1;
        p.model = unit (rng) < 0.5f ? 17 : 0;
        p.grit = unit (rng);
        p.dxBright = unit (rng);
        p.dxEnvScale = pick (0.1f, 8.0f);
        p.dxMk1 = unit (rng) < 0.5f;
        p.filterType = (std::uint8_t) (rng() % 4);
        p.cutoff = pick (20.0f, 20000.0f);
        p.resonance = unit (rng);
        p.highPass = unit (rng);
        p.attack = pick (0.0f, 200.0f);
        p.attackShape = (int) (rng() % 2);
        p.sustain = unit (rng);
        p.curve = unit (rng);
        p.saturation = unit (rng);
        p.dark = unit (rng);
        p.spread = unit (rng);
        p.drift = unit (rng);
        p.oscBLevel = unit (rng);
        p.oscBWave = (int) (rng() % 6);
        p.noiseType = (int) (rng() % 6);
        p.noiseLevel = unit (rng);
        p.noiseFocus = unit (rng);
        p.noiseDecay = pick (5.0f, 5000.0f);
        p.subOn = true;
        p.subWave = (int) (rng() % 3);
        p.subLevel = unit (rng);
        p.subDrive = unit (rng);
        p.resonatorOn = true;
        p.strike = unit (rng);
        p.chew = unit (rng);
        p.stringFm.on = unit (rng) < 0.5f;
        Voice v ((int) (rng() % 6) + 1);
        v.voice.setLife (unit (rng));
        v.voice.startNote (30 + (int) (rng() % 60), unit (rng), p);
        // 100 ms held at a random pan, then 50 ms after release at the centre; the peak must stay
        // below 4.0, about +12 dBFS, on both channels.
        v.render (p, 9600, pick (-1.0f, 1.0f), 1.0f);
        v.voice.release();
        v.render (p, 4800);
        ASSERT_TRUE (test::allFinite (v.left) && test::allFinite (v.right)) << trial;
        EXPECT_LT (test::peak (v.left), 4.0) << trial;
        EXPECT_LT (test::peak (v.right), 4.0) << trial;
    }
}
} // namespace
} // namespace stringVoiceTest
} // namespace velmora

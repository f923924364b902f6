/*
 * Runs a fixed stereo effects chain in place over each block: mouth, swirl, shift, crush, tape,
 * drive, ensemble, echo, grains, space, wobble, duck and output. process copies the patch into
 * working and glides its continuous fields block by block. Each run step then puts a processed
 * copy in the work buffers, mixes it, and crossfades it in or out over 10 ms as its stage turns on
 * or off. prepare must come before process, because it sizes the work buffers and sets the fade
 * step.
 */
#include "engine/EffectsChain.h"

#include "engine/FxParameters.h"
#include "engine/dsp/Sanitize.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
// A quarter turn in radians. Mix 0 gives a wet gain of sin 0 = 0 and a dry gain of cos 0 = 1, and
// mix 1 gives the reverse.
constexpr float kMixAngle = 1.5707963f;

// Indexes the coefficient array in smooth in this order: the 3, 10 and 30 ms time constants.
enum SmoothingTime
{
    fast3ms,
    medium10ms,
    slow30ms
};

// A glided field with the widest range its stage makes use of: a target outside it is held at
// its edge, so an absurd value cannot leave a glide that takes minutes to come back.
struct SmoothedField
{
    float FxPatch::*field;
    SmoothingTime time;
    // Fields that list no range are held between 0 and 1.
    float lowest = 0.0f, highest = 1.0f;
};

// The continuous fields the chain glides, each with its time constant: levels quickly, pitches,
// rates and tone more gently, lengths and sizes slowest.
constexpr std::array<SmoothedField, 48> kSmoothedFields { {
    { &FxPatch::dirtTape, fast3ms },
    { &FxPatch::dirtDrive, fast3ms },
    { &FxPatch::dirtMix, fast3ms },
    { &FxPatch::shiftDrive, fast3ms },
    { &FxPatch::shiftMix, fast3ms },
    { &FxPatch::grainsDensity, fast3ms },
    { &FxPatch::grainsShape, fast3ms },
    { &FxPatch::grainsChance, fast3ms },
    { &FxPatch::grainsMix, fast3ms },
    { &FxPatch::swirlDepth, fast3ms },
    { &FxPatch::swirlMix, fast3ms },
    { &FxPatch::ensembleDepth, fast3ms },
    { &FxPatch::ensembleMix, fast3ms },
    { &FxPatch::echoRepeats, fast3ms, 0.0f, 1.1f },
    { &FxPatch::echoMix, fast3ms },
    { &FxPatch::echoTape, fast3ms },
    { &FxPatch::spaceMix, fast3ms },
    { &FxPatch::spaceTune, fast3ms },
    { &FxPatch::swirlSweep, fast3ms },
    { &FxPatch::swirlColour, fast3ms },
    { &FxPatch::wobbleDepth, fast3ms },
    { &FxPatch::wobbleShape, fast3ms },
    { &FxPatch::wobbleMix, fast3ms },
    { &FxPatch::duckDepth, fast3ms },
    { &FxPatch::duckCurve, fast3ms },
    { &FxPatch::mouthBreath, fast3ms },
    { &FxPatch::mouthTalk, fast3ms },
    { &FxPatch::mouthMix, fast3ms },
    { &FxPatch::dirtCrush, medium10ms },
    { &FxPatch::dirtShift, medium10ms, -1.0f, 1.0f },
    { &FxPatch::grainsTime, medium10ms },
    { &FxPatch::grainsPitch, medium10ms, -24.0f, 24.0f },
    { &FxPatch::ensembleRate, medium10ms, 0.0f, 20.0f },
    { &FxPatch::echoWidth, medium10ms },
    { &FxPatch::spaceTone, medium10ms },
    { &FxPatch::swirlRate, medium10ms, 0.0f, 20.0f },
    { &FxPatch::wobbleRes, medium10ms },
    { &FxPatch::outputLow, medium10ms, -24.0f, 24.0f },
    { &FxPatch::outputHigh, medium10ms, -24.0f, 24.0f },
    { &FxPatch::outputCeiling, medium10ms, -60.0f, 6.0f },
    { &FxPatch::mouthVowel, medium10ms },
    { &FxPatch::mouthOpen, medium10ms },
    { &FxPatch::grainsSize, slow30ms },
    { &FxPatch::echoTime, slow30ms, 0.0f, 4.0f },
    { &FxPatch::spaceDecay, slow30ms },
    { &FxPatch::spaceSize, slow30ms },
    { &FxPatch::spaceSmear, slow30ms },
    { &FxPatch::duckRelease, slow30ms, 0.0f, 5000.0f },
} };

// An out-of-range index reads the nearest end of the table, so 9 reads entry 7 and -1 reads entry
// 0.
float divisionBeats (const std::array<float, 8>& table, int index) noexcept
{
    return table[(std::size_t) std::clamp (index, 0, 7)];
}
} // namespace

EffectsChain::EffectsChain()
    : texture (std::make_unique<TextureProcessor>()), crossModulator (std::make_unique<CrossModulator>())
{
}

EffectsChain::~EffectsChain() = default;

void EffectsChain::prepare (double sampleRate, int maxBlockSize)
{
    // A rate of 1 or below falls back to 48000, which keeps the time constants and the fade step
    // below positive.
    rate = sampleRate > 1.0 ? sampleRate : 48000.0;
    for (auto* chorus : { &swirlChorus, &ensembleChorus })
    {
        chorus->prepare (rate);
        chorus->setTapGainTargets (Chorus::kChainTapTargets);
    }
    echo.prepare (rate);
    reverb.prepare (rate, 2);
    resonator.prepare (rate);
    sweep.prepare (rate);
    wobbleStage.prepare (rate);
    duckStage.prepare (rate);
    output.prepare (rate);
    tape.prepare (rate, maxBlockSize);
    texture->prepare (rate, maxBlockSize);
    crossModulator->prepare (rate, maxBlockSize);
    crush.prepare (rate, maxBlockSize);
    drive.prepare (rate, maxBlockSize);
    mouth.prepare (rate);
    breath.prepare (rate);
    // Leaves sixteen samples of headroom past the largest block. process accepts any n up to this
    // size, and a negative block size gives buffers of 16.
    const auto size = (std::size_t) std::max (maxBlockSize, 0) + 16;
    workLeft.assign (size, 0.0f);
    workRight.assign (size, 0.0f);
    // One full fade takes 10 ms. At 48000 Hz the step is 1/480, so a stage fades fully in or out
    // over 480 samples.
    fadeStep = (float) (1.0 / (rate * 0.01));
    // Ends with reset, so the smoothers start unheld and the next block takes its targets as they
    // are.
    reset();
}

void EffectsChain::reset() noexcept
{
    for (auto* chorus : { &swirlChorus, &ensembleChorus })
    {
        chorus->reset();
        chorus->setTapGainTargets (Chorus::kChainTapTargets);
    }
    echo.clear();
    reverb.clear();
    resonator.init();
    sweep.reset();
    wobbleStage.reset();
    duckStage.reset();
    output.reset();
    crush.reset();
    tape.reset();
    drive.reset();
    mouth.clear();
    breath.clear();
    // The Shift and Grains fades carry on: their engines keep no tail the chain would cut.
    mouthFade = swirlFade = ensembleFade = echoOnFade = spaceOnFade = 0.0f;
    // An unheld smoother makes the next smooth jump straight to its target instead of gliding from
    // an old value.
    for (auto& s : smoothers)
        s = Smoother {};
}

void EffectsChain::saveDry (const float* left, const float* right, int n) noexcept
{
    std::copy (left, left + n, workLeft.data());
    std::copy (right, right + n, workRight.data());
}

// Moves each input sample toward the stage output held in the work buffer, by the fade amount. f =
// 0 leaves the input as it is and f = 1 gives the work buffer. The fade moves one step per sample
// and stays between 0 and 1.
void EffectsChain::blendStage (float* left, float* right, int n, float& fade, bool on) noexcept
{
    // The fade is stepped in a local: written through the channel pointers, it would have to be
    // stored and read again every sample.
    const float step = on ? fadeStep : -fadeStep;
    float f = fade;
    for (int i = 0; i < n; ++i)
    {
        f = std::clamp (f + step, 0.0f, 1.0f);
        left[i] += (workLeft[(std::size_t) i] - left[i]) * f;
        right[i] += (workRight[(std::size_t) i] - right[i]) * f;
    }
    fade = f;
}

void EffectsChain::equalPowerMix (const float* left, const float* right, int n, float mix) noexcept
{
    // Equal power keeps a wet signal as loud as the dry one, so a stage that leaves the sound
    // unchanged comes out up to 3 dB louder in the middle of its mix.
    const float m = clampFinite (mix, 0.0f, 1.0f);
    // At mix 0.5 both gains are about 0.707, so identical wet and dry signals sum to about 1.414
    // times one of them.
    const float wet = std::sin (m * kMixAngle);
    const float dry = std::cos (m * kMixAngle);
    for (int i = 0; i < n; ++i)
    {
        workLeft[(std::size_t) i] = wet * workLeft[(std::size_t) i] + dry * left[i];
        workRight[(std::size_t) i] = wet * workRight[(std::size_t) i] + dry * right[i];
    }
}

void EffectsChain::smooth (int n) noexcept
{
    const double samples = n;
    // The coefficients are worked out per block from its length. At 48000 Hz, a 480-sample block
    // with the 10 ms constant gives 1 - e^-1, which covers about 0.63 of the distance to the
    // target. This keeps the glide time the same whatever the block size.
    const float coefficients[3] = { (float) (1.0 - std::exp (-samples / (rate * 0.003))),
                                    (float) (1.0 - std::exp (-samples / (rate * 0.01))),
                                    (float) (1.0 - std::exp (-samples / (rate * 0.03))) };
    for (std::size_t i = 0; i < kSmoothedFields.size(); ++i)
    {
        auto& s = smoothers[i];
        float& field = working.*(kSmoothedFields[i].field);
        const auto& spec = kSmoothedFields[i];
        // A finite target is held within its field's range. A NaN or infinity passes through
        // unclamped, so the check below catches it.
        const float target = std::isfinite (field) ? std::clamp (field, spec.lowest, spec.highest) : field;
        if (! std::isfinite (target))
        {
            // A broken target holds the glide where it is; the stages guard a first broken value.
            if (s.held)
                field = s.value;
            continue;
        }
        // A first value, or a stored value that has become non-finite, is taken as it is instead
        // of being glided from.
        if (! s.held || ! std::isfinite (s.value))
            s = { target, true };
        else
            s.value += (target - s.value) * coefficients[spec.time];
        field = s.value;
    }
}

void EffectsChain::process (float* left, float* right, int n, const FxPatch& patch) noexcept
{
    // A block of zero samples, or one longer than the work buffers, is left untouched.
    if (n < 1 || n > (int) workLeft.size())
        return;
    // The caller's patch stays as given; the smoothed values live only in working, for this block.
    working = patch;
    smooth (n);
    const auto& p = working;

    runMouth (left, right, n);
    runSwirl (left, right, n);
    runShift (left, right, n);

    crush.process (left, right, n, dirtArgs (p, Dirt::kCrush, rate));
    tape.process (left, right, n, dirtArgs (p, Dirt::kTape, rate));
    drive.process (left, right, n, dirtArgs (p, Dirt::kDrive, rate));

    runEnsemble (left, right, n);
    runEcho (left, right, n);
    runGrains (left, right, n);
    runSpace (left, right, n);

    // Wobble and duck keep running while still audible after being switched off, so their tails
    // can end on their own.
    if (p.wobbleOn || wobbleStage.isAudible())
        wobbleStage.process (left, right, n, p.wobbleOn, p.ppq, p.playing, p.bpm,
                             divisionBeats (kWobbleDivisionBeats, p.wobbleRate), p.wobbleDepth, p.wobbleRes,
                             p.wobbleShape, p.wobbleMix);
    if (p.duckOn || duckStage.isAudible())
        duckStage.process (left, right, n, p.duckOn, p.duckFollow, p.ppq, p.playing, p.bpm,
                           divisionBeats (kWobbleDivisionBeats, p.duckRate), p.duckDepth, p.duckRelease, p.duckCurve,
                           p.onsets.data(), std::clamp (p.onsetCount, 0, 16));
    output.process (left, right, n, p.outputOn, p.outputLow, p.outputHigh, p.outputCeiling);
}

void EffectsChain::runMouth (float* left, float* right, int n) noexcept
{
    // A stage that is off and fully faded out is skipped. While its fade is still above zero it
    // keeps running, so that it can fade out.
    if (! working.mouthOn && mouthFade <= 0.0f)
        return;
    mouth.setSettings (mouthSettings (working));
    saveDry (left, right, n);
    mouth.processChunk (workLeft.data(), workRight.data(), n, breath);
    equalPowerMix (left, right, n, working.mouthMix);
    blendStage (left, right, n, mouthFade, working.mouthOn);
}

void EffectsChain::runSwirl (float* left, float* right, int n) noexcept
{
    // The sweep's settings carry its target, which decides whether it still has to run.
    sweep.setSettings (phaserFlangerSettings (working));
    if (! working.swirlOn && swirlFade <= 0.0f && ! sweep.isRunning())
        return;
    swirlChorus.setSettings (swirlChorusSettings (working));
    saveDry (left, right, n);
    swirlChorus.processChunk (workLeft.data(), workRight.data(), n);
    const float depth = clampFinite (working.swirlDepth, 0.0f, 1.0f);
    for (int i = 0; i < n; ++i)
    {
        // Depth 0 keeps the input, and depth 1 gives the chorus output raised by 1.9. The sweep
        // then works on this blend.
        workLeft[(std::size_t) i] = left[i] + (1.9f * workLeft[(std::size_t) i] - left[i]) * depth;
        workRight[(std::size_t) i] = right[i] + (1.9f * workRight[(std::size_t) i] - right[i]) * depth;
    }
    if (sweep.isRunning())
        sweep.processChunk (workLeft.data(), workRight.data(), n);
    equalPowerMix (left, right, n, working.swirlMix);
    blendStage (left, right, n, swirlFade, working.swirlOn);
}

void EffectsChain::runShift (float* left, float* right, int n) noexcept
{
    if (! working.shiftActive && shiftFade <= 0.0f)
        return;
    // The cross modulator writes its output into the work buffers itself, so no dry copy is saved
    // first. This stage follows shiftActive rather than an on switch.
    crossModulator->process (left, right, workLeft.data(), workRight.data(), n, working.dirtShift, working.shiftDrive);
    equalPowerMix (left, right, n, working.shiftMix);
    blendStage (left, right, n, shiftFade, working.shiftActive);
}

void EffectsChain::runEnsemble (float* left, float* right, int n) noexcept
{
    if (! working.ensembleOn && ensembleFade <= 0.0f)
        return;
    ensembleChorus.setSettings (ensembleChorusSettings (working));
    saveDry (left, right, n);
    ensembleChorus.processChunk (workLeft.data(), workRight.data(), n);
    for (int i = 0; i < n; ++i)
    {
        // The ensemble's chorus output is raised by 1.9 before the equal-power mix.
        workLeft[(std::size_t) i] *= 1.9f;
        workRight[(std::size_t) i] *= 1.9f;
    }
    equalPowerMix (left, right, n, working.ensembleMix);
    blendStage (left, right, n, ensembleFade, working.ensembleOn);
}

void EffectsChain::runEcho (float* left, float* right, int n) noexcept
{
    if (! working.echoOn && echoOnFade <= 0.0f)
        return;
    echo.setSettings (echoSettings (working));
    saveDry (left, right, n);
    // The echo's output goes straight to the fade, with no equal-power mix here.
    echo.process (workLeft.data(), workRight.data(), n);
    blendStage (left, right, n, echoOnFade, working.echoOn);
}

void EffectsChain::runGrains (float* left, float* right, int n) noexcept
{
    if (! working.grainsOn && grainsFade <= 0.0f)
        return;
    const auto& p = working;
    TextureParams t;
    t.mode = p.grainsMemory;
    t.position = p.grainsTime;
    t.size = p.grainsSize;
    t.pitch = p.grainsPitch;
    t.density = p.grainsDensity;
    t.texture = p.grainsShape;
    t.spread = p.grainsChance;
    t.feedback = p.grainsAmountA;
    t.reverb = p.grainsAmountB;
    t.freeze = p.grainsFreeze;
    t.seedMode = p.grainsSeed;
    t.clockDivision = p.grainsClock;
    t.clockBeats = p.grainsClockBeats;
    t.onsetCount = std::clamp (p.onsetCount, 0, 16);
    t.onsets = p.onsets;
    t.beatPosition = p.ppq;
    // Tempo as beats per sample: 120 bpm at 48000 Hz gives 2 / 48000, about 0.0000417.
    t.beatsPerSample = p.bpm / 60.0 / rate;
    t.running = p.playing;
    t.tempoLock = false;
    texture->process (left, right, workLeft.data(), workRight.data(), n, t);
    equalPowerMix (left, right, n, p.grainsMix);
    blendStage (left, right, n, grainsFade, p.grainsOn);
}

void EffectsChain::runSpace (float* left, float* right, int n) noexcept
{
    if (! working.spaceOn && spaceOnFade <= 0.0f)
        return;
    const auto& p = working;
    const float smear = clampFinite (p.spaceSmear, 0.0f, 1.0f);
    // Engine 1 sets the third argument from smear, with 0.35 as the fourth and 12000 as the fifth.
    // Other engines pass smear as the fourth argument and lower the fifth from 12000 at smear 0 to
    // 5000 at smear 1.
    if (p.spaceEngine == 1) // "Flower": octave shimmer in the loop
        reverb.configure (p.spaceDecay, p.spaceTone, 0.55f * smear, 0.35f, 12000.0f, p.spaceSize);
    else
        reverb.configure (p.spaceDecay, p.spaceTone, 0.0f, smear, 12000.0f - 7000.0f * smear, p.spaceSize);
    saveDry (left, right, n);
    reverb.process (workLeft.data(), workRight.data(), n);
    resonator.setTones (p.chordTones);
    resonator.process (workLeft.data(), workRight.data(), n, p.spaceTune);
    const float mix = clampFinite (p.spaceMix, 0.0f, 1.0f);
    // Unlike the other stages, the reverb is added on top of the unchanged input, scaled by mix,
    // so even mix 1 keeps the full dry signal.
    for (int i = 0; i < n; ++i)
    {
        workLeft[(std::size_t) i] = mix * workLeft[(std::size_t) i] + left[i];
        workRight[(std::size_t) i] = mix * workRight[(std::size_t) i] + right[i];
    }
    blendStage (left, right, n, spaceOnFade, p.spaceOn);
}
} // namespace velmora

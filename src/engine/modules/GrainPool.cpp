/*
 * Plays up to 32 overlapping grains out of a sample memory, one frame per process call. On a
 * trigger, startGrain draws the grain parameters and the pan from the shared generator in a fixed
 * sequence. It then places the start age so the grain's whole path stays inside the memory and
 * takes the grain at the head of order. updateAllocation reorders order and caps the fades of the
 * grains next in line. process steps every grain set in sounding, weighting its read by window,
 * early fade and seam fade.
 */
#include "engine/modules/GrainPool.h"

#include "engine/dsp/Pitch.h"
#include "engine/dsp/Random.h"
#include "engine/dsp/Sanitize.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
constexpr float kGrainOneThird = 1.0f / 3.0f;

float grainSmoothStep (float y) noexcept { return (3.0f - 2.0f * y) * y * y; }
} // namespace

float TextureParam::sample() const noexcept
{
    const float u = Random::nextFloat();
    (void) Random::nextWord();
    // The result moves from value toward the draw by amount: value 0.2, amount 0.5 and draw 0.8
    // give 0.5. An amount of zero or below returns value unchanged.
    const float result = amount > 0.0f ? value + (u - value) * amount : value;
    return clampFinite (result, 0.0f, 1.0f);
}

float TextureParam::sampleRatio() const noexcept
{
    const float bipolar = Random::nextBipolar();
    (void) Random::nextWord();
    // Value 12, amount 0.5 and a draw of -0.5 give 6 semitones.
    const float semitones = amount > 0.0f ? value + 24.0f * amount * bipolar : value;
    // The ratio tables cover -128..127 semitones; the settings stay within -48..48.
    return semitonesToRatio (clampFinite (semitones, -127.0f, 127.0f));
}

float grainLength (float size, float maxLength) noexcept
{
    const float s = clampFinite (size, 0.0f, 1.0f);
    // k rises from 0 at size 0 to 1 at size 1/3, then falls linearly back to 0 at size 1.
    float k = s < kGrainOneThird ? 3.0f * s * (2.0f - 3.0f * s) : 1.0f - 1.5f * (s - kGrainOneThird);
    // The 1.025 scale lets k reach 1 a little either side of 1/3, so a small span of sizes sits at
    // the shortest length.
    k = std::min (1.0f, 1.025f * k);
    // 108 semitones is nine octaves, so k = 1 gives maxLength / 512: 375 frames for 192000.
    return maxLength * semitonesToRatio (-108.0f * clampFinite (k, 0.0f, 1.0f));
}

void GrainWindow::setup (float length, float texture, float elapsed) noexcept
{
    stage = kAttack;
    // hold is 1 at texture 0 and 0 from texture 1/3 up. a is 0 below 1/3, rises as a cubic to 0.5
    // at texture 2/3, then equals d, reaching 1 at texture 1.
    const float hold = std::max (0.0f, 1.0f - 3.0f * texture);
    const float d = (texture - kGrainOneThird) * 1.5f;
    const float a = d < 0.0f ? 0.0f : (d < 0.5f ? 4.0f * d * d * d : d);
    // Texture 0 gives an attack of 4 x minAttack, a hold of the whole length and a release of
    // minRelease. Texture 1 gives a whole-length attack, a 2-frame hold and minRelease. These
    // minimums can make the window outlast length.
    const float attack = std::max ((1.0f + 3.0f * hold) * minAttack, a * length);
    const float holdLength = std::max (2.0f, hold * length);
    const float release = std::max (minRelease, (1.0f - hold) * (1.0f - a) * length);
    increments = { 1.0f / attack, 1.0f / holdLength, 1.0f / release };
    // shapeMix is 1 where a is 0.5 and 0 at both ends of a.
    shapeMix = a < 0.5f ? 2.0f * a : 2.0f - 2.0f * a;
    // The trigger lay elapsed of a frame back, so the attack starts that far in. A surplus past
    // the attack's end is turned into frames, then into hold phase.
    phase = elapsed * increments[kAttack];
    if (phase >= 1.0f)
    {
        stage = kHold;
        phase = (phase - 1.0f) / increments[kAttack] * increments[kHold];
    }
}

float GrainWindow::next() noexcept
{
    float value = 0.0f;
    switch (stage)
    {
        case kAttack:
        {
            const float y = phase;
            // Attack blends a linear ramp toward the smooth step by shapeMix; release does the
            // same from a fourth-power fall.
            value = y + (grainSmoothStep (y) - y) * shapeMix;
            break;
        }
        case kHold:
            value = 1.0f;
            break;
        case kRelease:
        {
            const float y = 1.0f - phase;
            const float y4 = (y * y) * (y * y);
            value = y4 + (grainSmoothStep (y) - y4) * shapeMix;
            break;
        }
        default:
            return 0.0f;
    }
    const float increment = increments[(size_t) stage];
    phase += increment;
    // The overshoot past 1 becomes a fraction of a frame, then the next stage's phase. After
    // release the next increment is 0 and the stage becomes kSilent, whose value is 0.
    if (phase >= 1.0f)
    {
        const float nextIncrement = stage < kRelease ? increments[(size_t) stage + 1] : 0.0f;
        phase = (phase - 1.0f) / increment * nextIncrement;
        ++stage;
    }
    return value;
}

void GrainPool::prepare (float rate) noexcept
{
    // A rate that is not finite, or 1 or less, falls back to 48000, and rates are capped at 1e6.
    // At 48000 the limits are 240, 1200 and 4800 frames, the longest grain 192000.
    const float r = std::isfinite (rate) && rate > 1.0f ? std::min (rate, 1.0e6f) : 48000.0f;
    shortLimit = static_cast<std::int32_t> (0.005f * r);
    mediumLimit = static_cast<std::int32_t> (0.025f * r);
    longLimit = static_cast<std::int32_t> (0.1f * r);
    maxLengthFrames = 4.0f * r;
    minAttack = 0.0005f * r;
    minRelease = 0.01f * r;
    sinceTrigger = 1;
    // Must follow the minAttack and minRelease settings, since clear copies them into every grain.
    clear();
}

void GrainPool::clear() noexcept
{
    for (size_t i = 0; i < grains.size(); ++i)
    {
        TextureGrain g;
        g.window.stage = GrainWindow::kSilent;
        g.window.phase = 0.0f;
        g.window.increments = { 0.5f, 0.5f, 0.5f };
        g.window.shapeMix = 0.0f;
        g.window.minAttack = minAttack;
        g.window.minRelease = minRelease;
        grains[i] = g;
        // order starts as the identity, so grain 0 is taken first.
        order[i] = static_cast<std::uint8_t> (i);
    }
    sounding = 0;
}

void GrainPool::setFramesSinceTriggerForTesting (std::int32_t frames) noexcept
{
    sinceTrigger = std::clamp (frames, 0, kFrameCountLimit);
}

int GrainPool::countActive() const noexcept
{
    int active = 0;
    for (const auto& g : grains)
        active += g.sounds() ? 1 : 0;
    return active;
}

GrainPool::PanAndGain GrainPool::panAndGain (const GrainTrigger& trigger, const TextureParam* params) const noexcept
{
    const int active = countActive();
    PanAndGain result;
    // Runs before the new grain is taken, so a still-sounding grain about to be reused is counted.
    // Three active grains give a gain of 0.5.
    result.gain = 1.0f / std::sqrt (static_cast<float> (active + 1));
    float spread = 0.0f;
    for (int i = 0; i < kGrainParamCount; ++i)
        spread += std::abs (params[i].amount);
    const float u1 = Random::nextFloat();
    const float u2 = Random::nextFloat();
    // Openness grows with the summed spread and falls with the trigger's centre. Example: 3
    // active, openness 1 and u2 0.5 give width 1, and u1 0.9 then pans to 0.9. A negative openness
    // mirrors the pan.
    const float openness = clampFinite (1.0f - trigger.centre + spread, -1.0f, 1.0f);
    const float width = std::min (1.0f, 0.5f * static_cast<float> (active + 1) * openness * u2);
    result.pan = clampFinite (0.5f + (u1 - 0.5f) * width, 0.0f, 1.0f);
    return result;
}

void GrainPool::setPan (TextureGrain& g, float pan, float gain) noexcept
{
    if (pan < 0.5f)
    {
        // Example: pan 0.25 gives q 0.5, so the right input goes 0.75 x gain to each side while
        // the left stays left at full gain.
        const float q = 2.0f * pan;
        g.leftToLeft = gain;
        g.rightToLeft = (1.0f - q) * (1.0f + q) * gain;
        g.leftToRight = 0.0f;
        g.rightToRight = (2.0f - q) * q * gain;
    }
    else
    {
        const float q = 2.0f * (1.0f - pan);
        g.leftToLeft = (2.0f - q) * q * gain;
        g.rightToLeft = 0.0f;
        g.leftToRight = (1.0f - q) * (1.0f + q) * gain;
        g.rightToRight = gain;
    }
}

void GrainPool::startGrain (const SampleMemory& memory, const GrainTrigger& trigger, const TextureParam* params) noexcept
{
    // The shared generator is drawn in this call order: size, pan, texture, pitch, position.
    // Reordering these calls changes every grain's values.
    const float s = params[kGrainSize].sample();
    const PanAndGain pg = panAndGain (trigger, params);
    const float t = params[kGrainTexture].sample();
    float length = grainLength (s, maxLengthFrames);
    float ratio = params[kGrainPitch].sampleRatio();
    // Sizes below 1/3 play reversed.
    if (s < kGrainOneThird)
        ratio = -ratio;
    const float p = params[kGrainPosition].sample();
    const float elapsed = clampFinite (trigger.phase, 0.0f, 1.0f);

    // Ages grow by one frame per recorded frame, so a recording memory moves every grain one
    // frame further back by itself.
    const float v = memory.frozen() ? ratio : ratio - 1.0f;
    const float capacity = static_cast<float> (memory.capacity());
    // v is how far the age falls per frame. The start keeps 257 frames clear of both ends and sits
    // where a grain begun at the trigger instant would be now.
    float start = p * (capacity - 514.0f) + 257.0f - elapsed * v;
    // Caps the length so its travel fits the memory. Example: capacity 192000 and ratio 2 while
    // recording give v 1, so a 10000-frame grain must start at age 10000 or more.
    if (v != 0.0f)
        length = std::min (length, capacity / std::abs (v));
    // Keep the whole grain inside the memory: it must not overtake the write head or fall off
    // the oldest end before its window closes.
    if (v > 0.0f)
        start = std::max (length * v, start);
    else if (v < 0.0f)
        start = std::min (length * v + capacity, start);

    // The head of order is taken whether or not it still sounds.
    TextureGrain& g = grains[order[0]];
    sounding |= 1u << order[0];
    // Age and speed are fixed point with 1024 steps per frame.
    g.offset = static_cast<std::uint32_t> (clampFinite (start, 0.0f, capacity) * 1024.0f);
    g.speed = static_cast<std::int32_t> (clampFinite (ratio, -1024.0f, 1024.0f) * 1024.0f);

    setPan (g, pg.pan, pg.gain);

    g.window.minAttack = minAttack;
    g.window.minRelease = minRelease;
    g.window.setup (length, t, elapsed);
    g.framesLeft = static_cast<std::int32_t> (clampFinite (length, 0.0f, maxLengthFrames));
    // Resetting the fade cancels any early fade the reused grain was under.
    g.fadeGain = 1.0f;
    g.fadeStep = 0.0f;
    updateAllocation();
}

void GrainPool::updateAllocation() noexcept
{
    // since counts the frames from the previous trigger to this one.
    const std::int32_t since = std::clamp (sinceTrigger, 0, kFrameCountLimit);
    std::array<std::int32_t, 4> limits {};
    if (since < mediumLimit)
    {
        // Dense triggers: use the grains in turn, the one just started last.
        std::rotate (order.begin(), order.begin() + 1, order.end());
        // Short gaps fade the next grain in line within one gap plus a frame, before a trigger at
        // that rate takes it. Longer gaps put that limit on the third grain instead.
        if (since <= shortLimit)
            limits = { since + 1, shortLimit, shortLimit, longLimit };
        else
            limits = { shortLimit, shortLimit, since + 1, longLimit };
    }
    else
    {
        // Sparse triggers: the four grains with the fewest frames left come first, and only their
        // fades are capped.
        std::partial_sort (order.begin(), order.begin() + 4, order.end(),
                            [this] (std::uint8_t a, std::uint8_t b)
                            { return grains[a].framesLeft < grains[b].framesLeft; });
        limits = { shortLimit, shortLimit, std::min (since, longLimit), std::max (since, longLimit) };
    }

    for (size_t k = 0; k < limits.size(); ++k)
    {
        TextureGrain& g = grains[order[k]];
        // At least one frame, so a zero limit from a very low rate cannot divide by zero.
        const std::int32_t limit = std::max (1, limits[k]);
        if (g.framesLeft > limit)
        {
            // The fade runs out from where it stands: limit 240 and fadeGain 0.5 give fadeStep
            // 1/240 and framesLeft 120, when the gain reaches 0.
            g.fadeStep = 1.0f / static_cast<float> (limit);
            g.framesLeft = static_cast<std::int32_t> (clampFinite (static_cast<float> (limit) * g.fadeGain, 0.0f,
                                                                    static_cast<float> (limit)));
        }
    }
    // process raises this to 1 at the end of the same frame.
    sinceTrigger = 0;
}

void GrainPool::process (const SampleMemory& memory, const GrainTrigger& trigger, const TextureParam* params,
                         StereoFrame& out) noexcept
{
    // The new grain starts before the mix, so it sounds from this frame.
    if (trigger.trigger)
        startGrain (memory, trigger, params);

    const bool recording = ! memory.frozen();
    // end is the capacity in fixed point. A grain moving below age 0 wraps the unsigned offset
    // above end, so one test catches both ends.
    const std::uint32_t end = static_cast<std::uint32_t> (memory.capacity()) * 1024u;
    const std::int64_t seamMiddle = static_cast<std::int64_t> (memory.capacity()) * 512;
    constexpr float kSeamWidth = 256.0f * 1024.0f;

    // Summed in locals, in the same order as into out, so the sum stays in registers.
    float sumLeft = out.left;
    float sumRight = out.right;
    // Each pass takes the lowest set bit of the copy and clears it, so clearing bits of sounding
    // inside the loop does not disturb the walk.
    for (std::uint32_t left = sounding; left != 0; left &= left - 1)
    {
        const int index = __builtin_ctz (left);
        TextureGrain& g = grains[(std::size_t) index];
        std::uint32_t offset = g.offset - static_cast<std::uint32_t> (g.speed);
        if (recording)
            offset += 1024u;
        g.offset = offset;
        if (offset >= end)
        {
            // The grain ran past the newest or the oldest frame: it ends here.
            g.offset = 0;
            g.window.stage = GrainWindow::kSilent;
            g.framesLeft = 0;
            sounding &= ~(1u << index);
            continue;
        }

        // Fade out within 256 frames of the write head, where the newest and oldest frames meet.
        const std::int64_t e = offset < seamMiddle ? static_cast<std::int64_t> (offset)
                                                   : static_cast<std::int64_t> (offset) - static_cast<std::int64_t> (end);
        // e is the distance to the nearer end of the memory: an age of 128 frames gives b 0.5 and
        // a seam gain of 0.5.
        const float b = std::min (1.0f, static_cast<float> (e < 0 ? -e : e) / kSeamWidth);
        const float seam = grainSmoothStep (b);

        const StereoFrame frame = memory.read (offset);
        // fadeGain falls before use and can drop below 0, hence the max below.
        g.fadeGain -= g.fadeStep;
        const float w = g.window.next() * std::max (0.0f, g.fadeGain) * seam;
        const float l = frame.left * w;
        const float r = frame.right * w;
        sumLeft += l * g.leftToLeft + r * g.rightToLeft;
        sumRight += l * g.leftToRight + r * g.rightToRight;

        g.framesLeft -= 1;
        // A grain leaves the mask once its window is silent or its fade reaches 0; framesLeft
        // running out does not end it.
        if (! g.sounds())
        {
            g.framesLeft = 0;
            sounding &= ~(1u << index);
        }
    }

    out = { sumLeft, sumRight };
    sinceTrigger = std::min (sinceTrigger + 1, kFrameCountLimit);
}
} // namespace velmora

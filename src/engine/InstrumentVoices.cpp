/*
 * Renders the strings and a pick noise into a stereo block, then runs it through a glue
 * compressor, the output level and a soft ceiling. renderBlock clears both outputs and orders the
 * block's note events by sample offset. It renders each span between events before applying the
 * event, so notes change at their own sample. Each span also writes its left channel into a ring
 * buffer of relaxed atomics, which copyScope reads back oldest first. prepare sets the
 * rate-derived coefficients and must run before rendering.
 */
#include "engine/InstrumentVoices.h"

#include "engine/dsp/CubeRoot.h"
#include "engine/dsp/Random.h"
#include "engine/dsp/Sanitize.h"
#include "engine/models/ModelInfo.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void PickNoise::prepare (double rateHz)
{
    sampleRate = rateHz;
    level = s1 = s2 = 0.0f;
    generator = 0;
}

void PickNoise::render (float* left, float* right, int count, float chop)
{
    // The negated test also skips a NaN level.
    if (!(level >= 0.0001f))
        return;
    const float r = static_cast<float> (sampleRate);
    // Per-sample decay with a 15 ms time constant; at 48 kHz, d = 1 − exp(−1/720) ≈ 0.0014.
    const float d = 1.0f - std::exp (-1.0f / (0.015f * r));
    // Prewarped gain for a band-pass centred at 2600 Hz; the 0.4 in the denominator below is its
    // damping term.
    const float g = std::tan (3.14159265358979f * 2600.0f / r);
    // A non-finite chop gives silence.
    const float amount = finiteOr (chop, 0.0f) * 0.35f;
    for (int i = 0; i < count; ++i)
    {
        const float w = nextBipolar (generator);
        const float bp = (g * (w - s2) + s1) / (1.0f + g * (g + 0.4f));
        // Trapezoidal integrator updates: each state becomes twice its stage's output minus its
        // old value.
        s1 = 2.0f * bp - s1;
        s2 = 2.0f * (s2 + g * bp) - s2;
        const float out = bp * level * amount;
        left[i] += out;
        right[i] += out;
        level -= level * d;
    }
    flushState (s1);
    flushState (s2);
    // Snapping to zero lets the early return skip the next block entirely.
    if (level < 0.0001f)
        level = 0.0f;
}

void InstrumentVoices::prepare (double sampleRate)
{
    // A rate of 1 Hz or less falls back to 48 kHz.
    rate = sampleRate > 1.0 ? sampleRate : 48000.0;
    for (int i = 0; i < numStrings; ++i)
        strings[(size_t) i].prepare (i + 1, rate);
    pickNoise.prepare (rate);
    const double r = rate;
    // One-pole follower coefficients: 8 ms attack, 80 ms release, and a 300 ms release used under
    // heavy reduction.
    glueAttack = static_cast<float> (1.0 - std::exp (-1.0 / (0.008 * r)));
    glueRelease = static_cast<float> (1.0 - std::exp (-1.0 / (0.08 * r)));
    glueSlowRelease = static_cast<float> (1.0 - std::exp (-1.0 / (0.3 * r)));
    glueFollower = 0.0f;
    // Starting at unity gain makes the first release use the fast coefficient.
    glueLastGain = 1.0f;
}

void InstrumentVoices::releaseAll()
{
    for (auto& voice : strings)
        voice.release();
}

void InstrumentVoices::renderBlock (float* left, float* right, int count, const NoteEvent* events, int eventCount,
                                    const SoundPatch& params)
{
    // A non-positive count leaves both buffers untouched.
    if (count <= 0)
        return;
    std::fill_n (left, count, 0.0f);
    std::fill_n (right, count, 0.0f);

    // Insertion sort keeps equal offsets in list order.
    const int n = std::clamp (eventCount, 0, kMaxEvents);
    for (int i = 0; i < n; ++i)
    {
        int j = i;
        while (j > 0 && events[order[(size_t) j - 1]].offset > events[i].offset)
        {
            order[(size_t) j] = order[(size_t) j - 1];
            --j;
        }
        order[(size_t) j] = i;
    }

    int pos = 0;
    for (int i = 0; i < n; ++i)
    {
        const auto& event = events[order[(size_t) i]];
        // Offsets are clamped to the block. An offset at or past the end renders the whole block
        // first, so that event only sounds from the next block.
        const int e = std::clamp (event.offset, 0, count);
        if (pos < e)
        {
            renderSpan (left + pos, right + pos, e - pos, params);
            pos = e;
        }
        applyEvent (event, params);
    }
    if (pos < count)
        renderSpan (left + pos, right + pos, count - pos, params);

    // Glue and ceiling act on the whole block after all spans are rendered.
    applyGlueAndCeiling (left, right, count, params);
}

void InstrumentVoices::applyEvent (const NoteEvent& event, const SoundPatch& params)
{
    switch (event.type)
    {
        case NoteEvent::pluck:
        {
            if (event.string > 5)
                return;
            auto& voice = strings[event.string];
            voice.setLife (clampFinite (event.life, 0.0f, 1.0f));
            const int own = params.stringModel[event.string];
            // The string's own model is used if set, else the patch model, else 0, capped at 17.
            const int model = std::min (own >= 0 ? own : (params.model >= 0 ? params.model : 0), 17);
            const bool percussive = params.engine != 0 && kModelTable[(size_t) model].percussive;
            const auto& amp = voice.amplitudeEnvelope();
            // A sounding non-percussive voice glides, and any non-idle percussive voice restarts
            // in place. An idle voice, or a non-percussive one at level 0.0001 or below, starts a
            // new note.
            if (amp.stage != StringVoice::kIdle && amp.level > 0.0001f && !percussive)
                voice.glideTo (event.note, event.velocity);
            else if (amp.stage != StringVoice::kIdle && percussive)
                voice.restartInPlace (event.note, event.velocity, params);
            else
                voice.startNote (event.note, event.velocity, params);
            break;
        }
        case NoteEvent::chokeAll: releaseAll(); break;
        case NoteEvent::pickNoise:
            // Overlapping picks keep the louder level rather than resetting it.
            pickNoise.level = std::max (pickNoise.level, clampFinite (event.velocity, 0.0f, 1.0f));
            break;
        case NoteEvent::chordChange:
            for (auto& voice : strings)
                voice.rearticulate (params, static_cast<int> (0.12 * rate));
            break;
        default: break;
    }
}

void InstrumentVoices::renderSpan (float* left, float* right, int count, const SoundPatch& params)
{
    const int subStrings = std::clamp (params.subStrings, 1, 6);
    const float width = finiteOr (params.width, 0.0f);
    std::array<StringVoice*, numStrings> voices;
    std::array<float, numStrings> pans, subGates;
    for (int i = 0; i < numStrings; ++i)
    {
        // Spreads strings evenly across the width: index 0 sits at −width and index 5 at +width.
        const float c = (static_cast<float> (i) - 2.5f) / 2.5f * width;
        const float b = clampFinite (params.stringPan[(size_t) i], -1.0f, 1.0f);
        voices[(size_t) i] = &strings[(size_t) i];
        // The string's own pan moves it toward the edge in proportion to the room left. For
        // example, c = 0.5 and b = 0.5 gives 0.75, and b = ±1 always reaches ±1.
        pans[(size_t) i] = b > 0.0f ? c + b * (1.0f - c) : c + b * (1.0f + c);
        subGates[(size_t) i] = i < subStrings ? 1.0f : 0.0f;
    }
    StringVoice::renderTogether (voices.data(), pans.data(), subGates.data(), numStrings, left, right, count, params,
                                 laneIo.data(), kLaneStride, laneOut.data());
    pickNoise.render (left, right, count, params.chop);
    // The scope sees the mix after pick noise but before glue, level and ceiling.
    int index = scopeIndex.load (std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
    {
        scope[(size_t) index].store (left[i], std::memory_order_relaxed);
        index = (index + 1) % kScopeSize;
    }
    scopeIndex.store (index, std::memory_order_relaxed);
}

void InstrumentVoices::copyScope (float* destination, int count) const
{
    count = std::clamp (count, 0, kScopeSize);
    const int end = scopeIndex.load (std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        destination[i] = scope[(size_t) ((end - count + i + kScopeSize) % kScopeSize)].load (std::memory_order_relaxed);
}

float InstrumentVoices::softCeiling (float y)
{
    // Silence in place of a NaN: the oversampler's filters downstream would keep it for good.
    if (std::isnan (y))
        return 0.0f;
    // Above the knee the output bends toward ±1 and never reaches past it. The slope drops from 1
    // to 0.2 at ±0.95.
    if (y > 0.95f)
        return 0.95f + 0.05f * std::tanh (4.0f * (y - 0.95f));
    if (y < -0.95f)
        return -0.95f + 0.05f * std::tanh (4.0f * (y + 0.95f));
    return y;
}

void InstrumentVoices::applyGlueAndCeiling (float* left, float* right, int count, const SoundPatch& params)
{
    const float glue = finiteOr (params.glue, 0.0f);
    if (glue > 0.0f)
    {
        // Makeup gain reaches 3 dB at glue 1, a factor of about 1.41.
        const float makeup = std::pow (10.0f, 3.0f * glue / 20.0f);
        for (int i = 0; i < count; ++i)
        {
            const float d = std::max (std::abs (left[i]), std::abs (right[i]));
            // Release slows to 300 ms while the last gain was below 0.85.
            const float coefficient = d > glueFollower ? glueAttack
                                      : (1.0f - glueLastGain > 0.15f ? glueSlowRelease : glueRelease);
            glueFollower += (d - glueFollower) * coefficient;
            flushState (glueFollower);
            float gain = 1.0f;
            // The reduction fades in between a follower level of 0.21 (k = 0) and 0.42 (k = 1),
            // toward an output of 0.3 × cbrt(x). Traced: a follower of 0.6 gives x = 2 and a
            // target gain of 0.3 × 1.26 / 0.6 ≈ 0.63 at glue 1.
            if (glueFollower > 0.21f)
            {
                const float x = glueFollower / 0.3f;
                const float k = x < 1.4f ? (x - 0.7f) / 0.7f : 1.0f;
                gain = 1.0f + (0.3f * cubeRoot (x) / glueFollower - 1.0f) * glue * k * k;
            }
            glueLastGain = gain;
            left[i] *= gain * makeup;
            right[i] *= gain * makeup;
        }
    }

    // Level is in dB; for example, −6 dB gives a factor of about 0.5.
    const float g = std::pow (10.0f, finiteOr (params.level, 0.0f) / 20.0f);
    for (int i = 0; i < count; ++i)
    {
        // Level is applied before the ceiling, so the ceiling bounds the final output.
        left[i] = softCeiling (g * left[i]);
        right[i] = softCeiling (g * right[i]);
    }
}
} // namespace velmora

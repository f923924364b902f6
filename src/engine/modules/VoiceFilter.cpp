#include "engine/modules/VoiceFilter.h"

#include "engine/dsp/SoftClip.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora
{
namespace
{
float flushedState (float x) noexcept
{
    return std::isfinite (x) && std::abs (x) >= 1.0e-20f ? x : 0.0f;
}
} // namespace

void VoiceFilterCoefficients::setStages (const SoundPatch& p, float rate) noexcept
{
    gritDrive = 1.0f + 7.0f * p.grit;
    gritNormaliser = 0.7f / softClip (0.7f * gritDrive);
    satDrive = 1.0f + 4.0f * p.saturation;
    satNormaliser = 0.5f / softClip (0.5f * satDrive);
    dcPole = 1.0f - 2.0f * std::numbers::pi_v<float> * 60.0f / rate;
    dark = std::clamp (p.dark, 0.0f, 1.0f);
    darkSplit = 1.0f - std::exp (-2.0f * std::numbers::pi_v<float> * 700.0f / rate);
    darkLowpass = 1.0f - std::exp (-2.0f * std::numbers::pi_v<float> * ((1.0f - dark) * 12000.0f + 4500.0f * dark) / rate);
}

void VoiceFilterCoefficients::setCutoff (float fc, float resonance, float highPass, float rate) noexcept
{
    fc = std::isfinite (fc) ? std::clamp (fc, 20.0f, 0.42f * rate) : 20.0f;
    ladder = std::min (0.9f, 1.0f - std::exp (-2.0f * std::numbers::pi_v<float> * fc / rate));
    feedback = 4.0f * resonance;
    bandG = std::tan (std::numbers::pi_v<float> * fc / rate);
    damping = 2.0f - 1.9f * resonance;
    highPassG = std::tan (std::numbers::pi_v<float> * 20.0f * std::pow (100.0f, highPass) / rate);
}

float voiceFilterCutoffHz (const SoundPatch& p, float brightness, float velocity, float envelope, int note,
                           float rate) noexcept
{
    const float keyTracking = p.keyTrack * static_cast<float> (note - 60) / 12.0f;
    const float envelopeOctaves = (p.envVelocity * velocity + 1.0f - p.envVelocity) * p.envAmount * 4.0f * envelope;
    const float fc = p.cutoff * brightness * std::exp2 (envelopeOctaves + keyTracking);
    return std::isfinite (fc) ? std::clamp (fc, 20.0f, 0.42f * rate) : 20.0f;
}

void VoiceFilterState::flush() noexcept
{
    for (auto* s : {&highPass[0], &highPass[1], &band[0], &band[1], &stage[0], &stage[1], &stage[2], &stage[3],
                    &feedback, &darkSplit, &darkLow, &dcIn, &dcOut})
        *s = flushedState (*s);
}

float VoiceFilter::process (float x, VoiceFilterState& s, const VoiceFilterCoefficients& c,
                            const SoundPatch& p) noexcept
{
    if (p.highPass > 0.0f)
    {
        const float a = c.highPassG / (1.0f + c.highPassG);
        for (auto& state : s.highPass)
        {
            const float v = (x - state) * a;
            const float low = state + v;
            state = low + v;
            x -= low;
        }
    }

    if (p.grit > 0.0f)
        x = softClip (x * c.gritDrive) * c.gritNormaliser;

    float out;
    auto& y = s.stage;
    switch (p.filterType)
    {
        case 2: // "Clean": trapezoidal state-variable low-pass
        {
            const float g = c.bandG;
            const float b = (g * (x - s.band[1]) + s.band[0]) / (1.0f + g * (g + c.damping));
            s.band[0] = 2.0f * b - s.band[0];
            const float lp = s.band[1] + g * b;
            s.band[1] = 2.0f * lp - s.band[1];
            out = lp;
            break;
        }
        case 3: // "OTA 24"
        {
            const float a = c.ladder, k = c.feedback;
            y[0] += a * (softClip (0.8f * x - 0.9f * k * s.feedback) + 0.0225f * k * x - y[0]);
            y[1] += a * (y[0] - y[1]);
            y[2] += a * (y[1] - y[2]);
            y[3] += a * (y[2] - y[3]);
            s.feedback = y[3];
            out = (1.0f + 0.3f * k) * y[3];
            break;
        }
        default: // "Ladder 24" and "Ladder 12"
        {
            const float a = c.ladder, k = c.feedback;
            // Each stage follows the one before it as just updated.
            y[0] += a * (softClip (x - k * s.feedback) - softClip (y[0]));
            y[1] += a * (softClip (y[0]) - softClip (y[1]));
            y[2] += a * (softClip (y[1]) - softClip (y[2]));
            y[3] += a * (softClip (y[2]) - softClip (y[3]));
            s.feedback = y[3];
            out = (1.0f + 0.35f * k) * (p.filterType == 1 ? y[1] : y[3]);
            break;
        }
    }

    if (p.saturation > 0.0f)
        out = softClip (out * c.satDrive) * c.satNormaliser;

    if (c.dark > 0.0f)
    {
        s.darkSplit += (out - s.darkSplit) * c.darkSplit;
        s.darkLow += ((1.0f - 0.6f * c.dark) * (out - s.darkSplit) + s.darkSplit - s.darkLow) * c.darkLowpass;
        out = s.darkLow + 0.22f * c.dark * s.darkLow * s.darkLow;
    }

    const float blocked = (out - s.dcIn) + c.dcPole * s.dcOut;
    s.dcIn = out;
    s.dcOut = blocked;
    return blocked;
}
} // namespace velmora

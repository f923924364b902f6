/*
 * Runs one voice's filter chain: a two-pole high-pass, a grit clipper, one of four filter types,
 * saturation, a dark tilt and a DC blocker. VoiceFilterCoefficients turns a patch snapshot and a
 * cutoff into constants, and VoiceFilterState carries each stage's memory from call to call.
 * process handles one sample and tests every switch. processRun picks, once per block, a runAs
 * instance built for that filter type and that set of switches, and both give the same numbers.
 * setStages and setCutoff must fill the coefficients before processing, and the "Clean" type needs
 * bringBandUp if setCutoff skipped the band.
 */
#include "engine/modules/VoiceFilter.h"

#include "engine/dsp/SoftClip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace velmora
{
namespace
{
// Gives 0 for NaN, infinities and magnitudes under 1e-20 (1e-25 becomes 0), and passes anything
// else through unchanged.
float flushedState (float x) noexcept
{
    return std::isfinite (x) && std::abs (x) >= 1.0e-20f ? x : 0.0f;
}
} // namespace

void VoiceFilterCoefficients::setStages (const SoundPatch& p, float rate) noexcept
{
    gritDrive = 1.0f + 7.0f * p.grit;
    // Dividing by the clipped level makes an input of 0.7 come out as exactly 0.7 at any drive, so
    // grit adds bite without changing that level.
    gritNormaliser = 0.7f / softClip (0.7f * gritDrive);
    satDrive = 1.0f + 4.0f * p.saturation;
    satNormaliser = 0.5f / softClip (0.5f * satDrive);
    // One-pole approximation of a 60 Hz corner: at 48000 Hz the pole is 1 - 2π·60/48000 ≈ 0.992.
    dcPole = 1.0f - 2.0f * std::numbers::pi_v<float> * 60.0f / rate;
    dark = std::clamp (p.dark, 0.0f, 1.0f);
    // Coefficient of a one-pole split at 700 Hz: at 48000 Hz, 1 - exp(-0.0916) ≈ 0.088.
    darkSplit = 1.0f - std::exp (-2.0f * std::numbers::pi_v<float> * 700.0f / rate);
    // The corner slides linearly from 12000 Hz at dark 0 to 4500 Hz at dark 1, so dark 0.5 gives
    // 8250 Hz.
    darkLowpass = 1.0f - std::exp (-2.0f * std::numbers::pi_v<float> * ((1.0f - dark) * 12000.0f + 4500.0f * dark) / rate);
}

void VoiceFilterCoefficients::setCutoff (float fc, float resonance, float highPass, float rate, bool withBand) noexcept
{
    // A NaN or infinite cutoff falls to 20 Hz; at 48000 Hz the top is 20160 Hz.
    fc = std::isfinite (fc) ? std::clamp (fc, 20.0f, 0.42f * rate) : 20.0f;
    // Capped at 0.9 to keep the one-pole stages stable near the top; 1000 Hz at 48000 Hz gives
    // about 0.123.
    ladder = std::min (0.9f, 1.0f - std::exp (-2.0f * std::numbers::pi_v<float> * fc / rate));
    feedback = 4.0f * resonance;
    // The band tangent is recorded as owed first, so the withBand path and a later bringBandUp
    // compute it the same way.
    owedBandCutoff = fc;
    owedBandRate = rate;
    if (withBand)
        bringBandUp();
    // Damping runs from 2 at resonance 0 down to 0.1 at resonance 1.
    damping = 2.0f - 1.9f * resonance;
    // The high-pass follows neither the cutoff nor the envelope: its power and tangent are worked
    // out again only when its setting or the rate moved.
    if (! (highPass == highPassSetting && rate == highPassRate))
    {
        // The setting maps exponentially onto 20·100^h Hz, from 20 Hz at 0 through 200 Hz at 0.5
        // to 2000 Hz at 1, and is prewarped with tan.
        highPassG = std::tan (std::numbers::pi_v<float> * 20.0f * std::pow (100.0f, highPass) / rate);
        highPassSetting = highPass;
        highPassRate = rate;
    }
}

void VoiceFilterCoefficients::bringBandUp() noexcept
{
    // Nothing owed: repeated calls leave bandG as it is and cost nothing.
    if (owedBandRate == 0.0f)
        return;
    bandG = std::tan (std::numbers::pi_v<float> * owedBandCutoff / owedBandRate);
    // Clearing the rate marks the debt paid.
    owedBandRate = 0.0f;
}

float voiceFilterCutoffHz (const SoundPatch& p, float brightness, float velocity, float envelope, int note,
                           float rate) noexcept
{
    // In octaves: note 72 with keyTrack 1 adds one octave.
    const float keyTracking = p.keyTrack * static_cast<float> (note - 60) / 12.0f;
    // envVelocity blends between the velocity and 1. With envAmount 1, envelope 1 and full
    // velocity this gives four octaves.
    const float envelopeOctaves = (p.envVelocity * velocity + 1.0f - p.envVelocity) * p.envAmount * 4.0f * envelope;
    // For example, cutoff 500 at brightness 1 and two octaves gives 2000 Hz.
    const float fc = p.cutoff * brightness * std::exp2 (envelopeOctaves + keyTracking);
    return std::isfinite (fc) ? std::clamp (fc, 20.0f, 0.42f * rate) : 20.0f;
}

void VoiceFilterState::flush() noexcept
{
    // Every state member is listed, so no stage can keep a NaN into the next span.
    for (auto* s : {&highPass[0], &highPass[1], &band[0], &band[1], &stage[0], &stage[1], &stage[2], &stage[3],
                    &feedback, &darkSplit, &darkLow, &dcIn, &dcOut})
        *s = flushedState (*s);
}

float VoiceFilter::process (float x, VoiceFilterState& s, const VoiceFilterCoefficients& c,
                            const SoundPatch& p) noexcept
{
    if (p.highPass > 0.0f)
    {
        // Each pass is a one-pole trapezoidal low-pass with a = G/(1+G), and subtracting its
        // output leaves the high-pass; two passes in series give two poles.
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
    // Type 0 and any value other than 1, 2 or 3 take the default ladder.
    switch (p.filterType)
    {
        case 2: // "Clean": trapezoidal state-variable low-pass
        {
            const float g = c.bandG;
            // Solves the trapezoidal step in closed form for the band output, so no iteration is
            // needed.
            const float b = (g * (x - s.band[1]) + s.band[0]) / (1.0f + g * (g + c.damping));
            // Each integrator's state becomes twice its output minus its old state, which is the
            // trapezoidal update.
            s.band[0] = 2.0f * b - s.band[0];
            const float lp = s.band[1] + g * b;
            s.band[1] = 2.0f * lp - s.band[1];
            out = lp;
            break;
        }
        case 3: // "OTA 24"
        {
            const float a = c.ladder, k = c.feedback;
            // Only the input stage clips. The 0.0225·k term feeds a small unclipped part of the
            // input past the clipper.
            y[0] += a * (softClip (0.8f * x - 0.9f * k * s.feedback) + 0.0225f * k * x - y[0]);
            y[1] += a * (y[0] - y[1]);
            y[2] += a * (y[1] - y[2]);
            y[3] += a * (y[2] - y[3]);
            s.feedback = y[3];
            // Makes up the passband loss from resonance: at k = 4 the gain is 2.2.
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
            // Type 1 ("Ladder 12") takes its output from the second stage instead of the fourth.
            out = (1.0f + 0.35f * k) * (p.filterType == 1 ? y[1] : y[3]);
            break;
        }
    }

    if (p.saturation > 0.0f)
        out = softClip (out * c.satDrive) * c.satNormaliser;

    if (c.dark > 0.0f)
    {
        s.darkSplit += (out - s.darkSplit) * c.darkSplit;
        // Content below the 700 Hz split passes whole, and the part above it is scaled by 1 -
        // 0.6·dark before the low-pass.
        s.darkLow += ((1.0f - 0.6f * c.dark) * (out - s.darkSplit) + s.darkSplit - s.darkLow) * c.darkLowpass;
        // The squared term adds even harmonics in proportion to dark.
        out = s.darkLow + 0.22f * c.dark * s.darkLow * s.darkLow;
    }

    // y = x − x_prev + pole·y_prev removes DC while keeping content above about 60 Hz.
    const float blocked = (out - s.dcIn) + c.dcPole * s.dcOut;
    s.dcIn = out;
    s.dcOut = blocked;
    return blocked;
}

namespace
{
// One bit per switch, so the four switches index 16 instances of each type.
enum Stage : unsigned
{
    kHighPass = 1,
    kGrit = 2,
    kSaturation = 4,
    kDark = 8,
};

// One run of process() with the type and the switches fixed. The ladder's stages each pass
// through the clipper twice per sample, as input to their own step and to the next stage's; a
// stage's clipped value is kept from the step that set it, which gives the same numbers with half
// the divisions.
template <int Type, unsigned Stages>
void runAs (float* io, int n, VoiceFilterState& s, const VoiceFilterCoefficients& c) noexcept
{
    const float hpA = c.highPassG / (1.0f + c.highPassG);
    const float a = c.ladder, k = c.feedback;
    const float g = c.bandG;
    // The state is held in locals for the loop and written back at its end, so runAs must not
    // return before that write-back.
    float y0 = s.stage[0], y1 = s.stage[1], y2 = s.stage[2], y3 = s.stage[3], fb = s.feedback;
    // The clipped stage values are not kept in the state, so each run rebuilds them from the
    // stored stages before its first sample.
    float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
    if constexpr (Type == 0 || Type == 1)
    {
        c0 = softClip (y0);
        c1 = softClip (y1);
        c2 = softClip (y2);
        c3 = softClip (y3);
    }
    float hp0 = s.highPass[0], hp1 = s.highPass[1];
    float b0 = s.band[0], b1 = s.band[1];
    float darkSplit = s.darkSplit, darkLow = s.darkLow;
    float dcIn = s.dcIn, dcOut = s.dcOut;
    const float darkTilt = 1.0f - 0.6f * c.dark;
    const float darkWarmth = 0.22f * c.dark;

    for (int i = 0; i < n; ++i)
    {
        float x = io[i];
        if constexpr ((Stages & kHighPass) != 0)
        {
            float v = (x - hp0) * hpA;
            float low = hp0 + v;
            hp0 = low + v;
            x -= low;
            v = (x - hp1) * hpA;
            low = hp1 + v;
            hp1 = low + v;
            x -= low;
        }
        if constexpr ((Stages & kGrit) != 0)
            x = softClip (x * c.gritDrive) * c.gritNormaliser;

        float out;
        if constexpr (Type == 2)
        {
            const float b = (g * (x - b1) + b0) / (1.0f + g * (g + c.damping));
            b0 = 2.0f * b - b0;
            const float lp = b1 + g * b;
            b1 = 2.0f * lp - b1;
            out = lp;
        }
        else if constexpr (Type == 3)
        {
            y0 += a * (softClip (0.8f * x - 0.9f * k * fb) + 0.0225f * k * x - y0);
            y1 += a * (y0 - y1);
            y2 += a * (y1 - y2);
            y3 += a * (y2 - y3);
            fb = y3;
            out = (1.0f + 0.3f * k) * y3;
        }
        else
        {
            // c0 holds softClip(y0) from the last update, so this matches process's softClip(y[0])
            // term.
            y0 += a * (softClip (x - k * fb) - c0);
            c0 = softClip (y0);
            y1 += a * (c0 - c1);
            c1 = softClip (y1);
            y2 += a * (c1 - c2);
            c2 = softClip (y2);
            y3 += a * (c2 - c3);
            c3 = softClip (y3);
            fb = y3;
            out = (1.0f + 0.35f * k) * (Type == 1 ? y1 : y3);
        }

        if constexpr ((Stages & kSaturation) != 0)
            out = softClip (out * c.satDrive) * c.satNormaliser;
        if constexpr ((Stages & kDark) != 0)
        {
            darkSplit += (out - darkSplit) * c.darkSplit;
            darkLow += (darkTilt * (out - darkSplit) + darkSplit - darkLow) * c.darkLowpass;
            out = darkLow + darkWarmth * darkLow * darkLow;
        }
        const float blocked = (out - dcIn) + c.dcPole * dcOut;
        dcIn = out;
        dcOut = blocked;
        io[i] = blocked;
    }

    s.stage[0] = y0;
    s.stage[1] = y1;
    s.stage[2] = y2;
    s.stage[3] = y3;
    s.feedback = fb;
    s.highPass[0] = hp0;
    s.highPass[1] = hp1;
    s.band[0] = b0;
    s.band[1] = b1;
    s.darkSplit = darkSplit;
    s.darkLow = darkLow;
    s.dcIn = dcIn;
    s.dcOut = dcOut;
}

using Run = void (*) (float*, int, VoiceFilterState&, const VoiceFilterCoefficients&) noexcept;

// Expands to &runAs<Type, 0> through &runAs<Type, 15>, giving one pointer per switch combination.
template <int Type, unsigned... Stages>
constexpr std::array<Run, sizeof...(Stages)> runsOfType (std::integer_sequence<unsigned, Stages...>)
{
    return { &runAs<Type, Stages>... };
}

// By type, then by the switches' bits.
constexpr std::array<std::array<Run, 16>, 4> kRuns { runsOfType<0> (std::make_integer_sequence<unsigned, 16>()),
                                                     runsOfType<1> (std::make_integer_sequence<unsigned, 16>()),
                                                     runsOfType<2> (std::make_integer_sequence<unsigned, 16>()),
                                                     runsOfType<3> (std::make_integer_sequence<unsigned, 16>()) };
} // namespace

void VoiceFilter::processRun (float* io, int n, VoiceFilterState& s, const VoiceFilterCoefficients& c,
                              const SoundPatch& p) noexcept
{
    // The types process() takes: 2 and 3 as themselves, 1 as "Ladder 12", anything else "Ladder 24".
    const int type = p.filterType == 1 || p.filterType == 2 || p.filterType == 3 ? p.filterType : 0;
    // Dark is tested on the coefficients, as process does, while the other switches are tested on
    // the patch.
    const unsigned stages = (p.highPass > 0.0f ? kHighPass : 0u) | (p.grit > 0.0f ? kGrit : 0u)
                            | (p.saturation > 0.0f ? kSaturation : 0u) | (c.dark > 0.0f ? kDark : 0u);
    // type is always 0 to 3 and stages 0 to 15, so both indices stay in range.
    kRuns[(size_t) type][stages] (io, n, s, c);
}
} // namespace velmora

#include "engine/models/ResonatorPart.h"

#include "engine/dsp/Float4.h"
#include "engine/dsp/Pitch.h"
#include "engine/dsp/Sanitize.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
constexpr float kA4 = 440.0f / 48000.0f; // note 69 in cycles per sample

float noteFrequency (float note) noexcept { return kA4 * semitonesToRatio (note - 69.0f); }

// The limiter's rounding stage. Unlike softClip it has no rails: past the knee the output keeps
// rising slowly, which the envelope's gain reduction relies on to stay transparent.
float limiterCurve (float x) noexcept
{
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// Detunes of the three copies that thicken sympathetic strings 0 to 2.
constexpr float kSympatheticDetune[3] = { 0.013f, 0.011f, 0.007f };

float pow16 (float x) noexcept
{
    x *= x;
    x *= x;
    x *= x;
    return x * x;
}
} // namespace

float ResonatorPart::excitationCutoff (float brightness) noexcept
{
    // Nine octaves of brightness, bent so the upper half of the control spreads them out.
    const float bb = (2.0f - brightness) * brightness;
    return std::min (0.499f, 0.4f * semitonesToRatio ((bb - 1.0f) * 108.0f));
}

void ResonatorPart::init (std::int16_t* memory) noexcept
{
    dirty = true;
    currentModel = kResonatorModal;
    voiceCount = 1;
    modeBank.init();
    for (auto& string : strings)
        string.init (false);
    excitationFilter = Svf();
    dcInput = dcOutput = 0.0f;
    noteHistory.fill (69.0f);
    stableNote = 69.0f;
    noteCoefficient = 0.5f;
    stringNotes.fill (0.0f);
    excitation.fill (0.0f);
    modelOut.fill (0.0f);
    modelAux.fill (0.0f);
    preReverbMain.fill (0.0f);
    preReverbAux.fill (0.0f);
    reverb.init (memory);
    limiterEnvelope = 0.5f;
}

void ResonatorPart::setModel (std::int32_t newModel) noexcept
{
    newModel = std::clamp<std::int32_t> (newModel, 0, static_cast<std::int32_t> (kResonatorLimiterGain.size()) - 1);
    if (newModel != currentModel)
    {
        currentModel = newModel;
        dirty = true;
    }
}

void ResonatorPart::configure() noexcept
{
    if (currentModel == kResonatorModal)
    {
        modeBank.init();
        // Four modes per voice are left to spare, in pairs.
        const int perVoice = (ModeBank::kMaxModes / voiceCount - 4) & ~1;
        modeBank.resolution = std::min (ModeBank::kMaxModes, perVoice);
    }
    else
    {
        const bool dispersive = currentModel == kResonatorString || currentModel == kResonatorStringVerb;
        for (auto& string : strings)
            string.init (dispersive);
    }
}

void ResonatorPart::filterNote (const ResonatorPerformance& performance) noexcept
{
    const float x = performance.note;
    if (std::abs (x - stableNote) > 0.4f || performance.strum)
    {
        stableNote = x;
        noteHistory.fill (x);
        noteCoefficient = 0.5f;
        return;
    }
    // Small moves glide, through the median of the last four notes so a single odd value does
    // not pull the pitch.
    noteHistory = { noteHistory[1], noteHistory[2], noteHistory[3], x };
    // The two middle values of the four, by a sorting network that stays in bounds whatever the
    // values compare like.
    float a = noteHistory[0], b = noteHistory[1], c = noteHistory[2], d = noteHistory[3];
    const auto order = [] (float& lo, float& hi) {
        const float l = std::min (lo, hi);
        hi = std::max (lo, hi);
        lo = l;
    };
    order (a, b);
    order (c, d);
    order (a, c);
    order (b, d);
    order (b, c);
    const float median = 0.5f * (b + c);
    stableNote += (median - stableNote) * noteCoefficient;
    noteCoefficient += (0.05f - noteCoefficient) * 0.01f;
}

void ResonatorPart::computeStringNotes (const ResonatorPatch& patch) noexcept
{
    const float n = stableNote;
    if (currentModel == kResonatorSympatheticQ)
    {
        for (int i = 0; i < kStringCount; ++i)
            stringNotes[static_cast<std::size_t> (i)] = kSympatheticChord[static_cast<std::size_t> (i)] + n;
        return;
    }
    // Octaves and fifths from an octave below to two above; structure picks the rungs.
    const float ladder[9] = { 0.0f, n - 12.0f, n - 7.01955f, n, n + 7.01955f, n + 12.0f, n + 19.01955f, n + 24.0f, n + 24.0f };
    float p = patch.structure;
    for (int i = 0; i < 5; ++i)
    {
        float x = 3.0f;
        if (i > 0)
        {
            x = 7.0f * p;
            p += (1.0f - p) * 0.2f; // each further string reads closer to the top
        }
        x = clampFinite (x, 0.0f, 7.0f);
        const int k = static_cast<int> (x);
        const float t = x - static_cast<float> (k);
        // Hold a rung over most of the range and move to the next one quickly.
        const float w = t < 0.5f ? pow16 (2.0f * t) * 0.5f : 1.0f - pow16 (2.0f - 2.0f * t) * 0.5f;
        const float note = ladder[k] + (ladder[k + 1] - ladder[k]) * w;
        stringNotes[static_cast<std::size_t> (i)] = note;
        if (i < 3)
            stringNotes[static_cast<std::size_t> (i + 5)] = note + kSympatheticDetune[i];
    }
}

void ResonatorPart::renderStrings (const ResonatorPatch& patch, float f0, std::size_t size) noexcept
{
    const bool sympathetic = currentModel == kResonatorSympathetic || currentModel == kResonatorSympatheticQ;
    const int count = sympathetic ? std::max (1, kStringCount / voiceCount) : 1;
    std::array<float, kStringCount> frequencies {};
    if (sympathetic)
    {
        computeStringNotes (patch);
        for (int i = 0; i < count; ++i)
            frequencies[static_cast<std::size_t> (i)] = noteFrequency (stringNotes[static_cast<std::size_t> (i)]);
    }
    else
    {
        frequencies[0] = f0;
    }

    const float scale = 1.0f / std::sqrt (2.0f * static_cast<float> (count));
    for (std::size_t i = 0; i < size; ++i)
        excitation[i] *= scale;
    excitationFilter.processLowPass (excitation.data(), excitation.data(), size);
    for (std::size_t i = 0; i < size; ++i)
    {
        const float x = excitation[i];
        dcOutput = kExcitationDcPole * dcOutput + x - dcInput;
        dcInput = x;
        excitation[i] = dcOutput;
    }

    const float s = patch.structure;
    float dispersion = 0.0f;
    if (s < 0.24f)
        dispersion = (s - 0.24f) * 4.166f;
    else if (s > 0.26f)
        dispersion = (s - 0.26f) * 1.35135f;
    const float damping = currentModel == kResonatorStringVerb ? (2.0f - patch.damping) * patch.damping : patch.damping;

    for (int i = 0; i < count; ++i)
    {
        auto& string = strings[static_cast<std::size_t> (i)];
        string.frequency = frequencies[static_cast<std::size_t> (i)];
        string.dispersion = dispersion;
        string.brightness = patch.brightness;
        // The further strings ring longer.
        string.damping = damping + (0.95f - damping) * static_cast<float> (i) / static_cast<float> (count);
        string.position = patch.position;
        string.process (excitation.data(), modelOut.data(), modelAux.data(), size);
    }
}

void ResonatorPart::limit (float* main, float* aux, std::size_t size) noexcept
{
    const float gain = kResonatorLimiterGain[static_cast<std::size_t> (currentModel)];
    // The envelope is the only chain from sample to sample: the peaks come first, four samples at
    // a time, then the envelope runs alone, then the gain and the rounding curve (with its
    // division) run four at a time again. Every lane does the scalar's operations in the scalar's
    // order, so the numbers are the same to the bit; the scalar steps finish what is left over.
    constexpr std::size_t kWidth = kFloat4Width;
    const std::size_t wide = size - size % kWidth;
    const Float4 gains = splat4 (gain);
    alignas (16) std::array<float, kMaxBlock> envelopes;
    for (std::size_t i = 0; i < wide; i += kWidth)
    {
        const Float4 l = gains * load4 (main + i);
        const Float4 r = gains * load4 (aux + i);
        // std::max of a list keeps the first of equal values and passes over NaN after the first.
        const Float4 a = magnitude4 (r - l), b = magnitude4 (l), c = magnitude4 (r);
        const Float4 ab = select4 (b > a, b, a);
        store4 (select4 (c > ab, c, ab), &envelopes[i]);
    }
    // In the lanes (all four the same) so the choice of rate is a selection, not a branch that
    // audio mispredicts every few samples.
    Float4 envelope = splat4 (limiterEnvelope);
    const Float4 zero = splat4 (0.0f), attack = splat4 (0.05f), release = splat4 (0.00002f);
    for (std::size_t i = 0; i < wide; ++i)
    {
        const Float4 e = splat4 (envelopes[i]) - envelope;
        envelope = envelope + select4 (e > zero, attack, release) * e;
        envelopes[i] = envelope[0];
    }
    limiterEnvelope = envelope[0];
    const Float4 one = splat4 (1.0f), level = splat4 (0.8f);
    const Float4 nine = splat4 (9.0f), twentySeven = splat4 (27.0f);
    const auto curve = [&] (Float4 x) {
        const Float4 x2 = x * x;
        return x * (x2 + twentySeven) / (nine * x2 + twentySeven);
    };
    for (std::size_t i = 0; i < wide; i += kWidth)
    {
        const Float4 held = load4 (&envelopes[i]);
        const Float4 k = select4 (one >= held, one, one / held);
        const Float4 scale = level * k;
        store4 (curve (scale * (gains * load4 (main + i))), main + i);
        store4 (curve (scale * (gains * load4 (aux + i))), aux + i);
    }
    for (std::size_t i = wide; i < size; ++i)
    {
        const float l = gain * main[i];
        const float r = gain * aux[i];
        const float peak = std::max ({ std::abs (r - l), std::abs (l), std::abs (r) });
        const float e = peak - limiterEnvelope;
        limiterEnvelope += (e > 0.0f ? 0.05f : 0.00002f) * e;
        const float k = limiterEnvelope <= 1.0f ? 1.0f : 1.0f / limiterEnvelope;
        main[i] = limiterCurve (0.8f * k * l);
        aux[i] = limiterCurve (0.8f * k * r);
    }
}

void ResonatorPart::process (const ResonatorPerformance& performance, const ResonatorPatch& patch, const float* in,
                             float* outMain, float* outAux, std::size_t size) noexcept
{
    size = std::min (size, kMaxBlock);
    if (dirty)
    {
        configure();
        dirty = false;
    }
    filterNote (performance);
    const float f0 = noteFrequency (stableNote);

    const float b = patch.brightness;
    excitationFilter.setCoefficients (tanPiFast (excitationCutoff (b)), 1.0f / 0.8f);

    std::copy_n (in, size, excitation.begin());
    std::fill_n (modelOut.begin(), size, 0.0f);
    std::fill_n (modelAux.begin(), size, 0.0f);

    if (currentModel == kResonatorModal)
    {
        excitationFilter.processLowPass (excitation.data(), excitation.data(), size);
        modeBank.frequency = f0;
        modeBank.structure = patch.structure;
        modeBank.brightness = b * b;
        modeBank.position = patch.position;
        modeBank.damping = patch.damping;
        modeBank.process (excitation.data(), modelOut.data(), modelAux.data(), size);
    }
    else if (currentModel != 3)
    {
        renderStrings (patch, f0, size);
    }

    // Added to a cleared output as before, so a -0 still comes out +0, without clearing it first.
    for (std::size_t i = 0; i < size; ++i)
    {
        outMain[i] = 0.0f + modelOut[i];
        outAux[i] = 0.0f + modelAux[i];
    }

    if (currentModel == kResonatorStringVerb)
    {
        // Position spreads the string's two outputs across the stereo pair: 1 keeps them apart,
        // 0 swaps them, 0.5 makes both the same.
        const float p = patch.position;
        for (std::size_t i = 0; i < size; ++i)
        {
            const float main = outMain[i];
            const float aux = outAux[i];
            outMain[i] = p * main + (1.0f - p) * aux;
            outAux[i] = (1.0f - p) * main + p * aux;
        }
        std::copy_n (outMain, size, preReverbMain.begin());
        std::copy_n (outAux, size, preReverbAux.begin());

        reverb.amount = patch.damping * 0.5f + 0.1f;
        reverb.inputGain = 0.2f;
        reverb.time = patch.damping * 0.63f + 0.35f;
        reverb.diffusion = 0.625f;
        reverb.lowPass = patch.brightness * 0.6f + 0.3f;
        reverb.process (outMain, outAux, size);
        for (std::size_t i = 0; i < size; ++i)
            outAux[i] = -outAux[i];
    }

    limit (outMain, outAux, size);
}
} // namespace velmora

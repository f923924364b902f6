/*
 * Changes one channel's sample rate by a factor of two in either direction and halves trigger
 * streams to match. Downsampler2x runs each pair of inputs through a 48-tap symmetric FIR over a
 * doubled history buffer. Upsampler2x makes two outputs per input from one 24-tap kernel, read
 * forward and then backward over the same window. decimateTriggers merges trigger records in
 * pairs.
 */
#include "engine/modules/HalfRateResampler.h"

#include "engine/dsp/Sanitize.h"

#include <algorithm>

namespace velmora
{
namespace
{
constexpr std::array<float, 24> kDownsamplerHalfKernel {
    -0.00021437288f, -0.00041132435f, 0.00035500262f, 0.0011235888f, 0.00020137902f, -0.00213589f,
    -0.0019465361f,  0.002421958f,    0.005099674f,   -0.0004847194f, -0.008638297f,  -0.005137745f,
    0.010005974f,    0.014645018f,    -0.0054193395f, -0.02582248f,   -0.0091069555f, 0.033355214f,
    0.037021723f,    -0.028024143f,   -0.08416884f,   -0.011926567f,  0.19550307f,    0.3837046f,
};

// Builds the symmetric kernel: tap k and tap 47 − k both take half[k], so the 24 listed values are
// the first half.
constexpr std::array<float, 48> mirroredDownsamplerKernel (const std::array<float, 24>& half)
{
    std::array<float, 48> taps {};
    for (size_t k = 0; k < half.size(); ++k)
    {
        taps[k] = half[k];
        taps[47 - k] = half[k];
    }
    return taps;
}
} // namespace

const std::array<float, 48> kDownsampler2xTaps = mirroredDownsamplerKernel (kDownsamplerHalfKernel);

const std::array<float, 24> kUpsampler2xTaps {
    -0.00042874576f, 0.00071000523f, 0.00040275804f, -0.0038930723f, 0.010199348f,   -0.017276594f,
    0.020011948f,    -0.010838679f,  -0.018213911f,  0.074043445f,   -0.16833767f,   0.39100614f,
    0.7674092f,      -0.023853134f,  -0.056048285f,  0.06671043f,    -0.05164496f,   0.029290035f,
    -0.01027549f,    -0.0009694388f, 0.004843916f,   -0.00427178f,   0.0022471775f,  -0.0008226487f,
};

void Downsampler2x::reset() noexcept
{
    history.fill (0.0f);
    // Writes move downward, so the start position is the top of the first copy.
    writePosition = kTaps - 1;
}

void Downsampler2x::process (const float* in, float* out, int n) noexcept
{
    if (n < 0 || (n & 1) != 0)
        return;
    for (int i = 0; i < n; i += 2)
    {
        for (int j = 0; j < 2; ++j)
        {
            const float x = in[i + j];
            // Writing each value at p and at p + kTaps keeps the newest 48 values in one run
            // across the wrap. After a write at 0 the position wraps to 47, and the run starts at
            // index 0.
            history[(size_t) writePosition] = x;
            history[(size_t) writePosition + kTaps] = x;
            writePosition = writePosition == 0 ? kTaps - 1 : writePosition - 1;
        }
        // After the decrement, the newest value sits one step above the position; the run
        // continues from newest to oldest.
        const float* newest = history.data() + (writePosition + 1) % kTaps;
        float sum = 0.0f;
        for (int k = 0; k < kTaps; ++k)
            sum += kDownsampler2xTaps[(size_t) k] * newest[k];
        out[i / 2] = sum;
    }
}

void Upsampler2x::reset() noexcept { history.fill (0.0f); }

void Upsampler2x::process (const float* in, float* out, int n) noexcept
{
    const auto& a = kUpsampler2xTaps;
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        // First phase: a[0] weighs the new input and a[k] the input k frames back.
        float first = a[0] * x;
        for (int k = 1; k < kTaps; ++k)
            first += a[(size_t) k] * history[(size_t) k - 1];
        std::copy_backward (history.begin(), history.end() - 1, history.end());
        history[0] = x;
        float second = 0.0f;
        for (int k = 0; k < kTaps; ++k)
            second += a[(size_t) (kTaps - 1 - k)] * history[(size_t) k];
        out[2 * i] = first;
        out[2 * i + 1] = second;
    }
}

void decimateTriggers (const GrainTrigger* in, GrainTrigger* out, int n) noexcept
{
    // With an odd n the last frame is dropped.
    for (int k = 0; k < n / 2; ++k)
    {
        const GrainTrigger& first = in[2 * k];
        const GrainTrigger& second = in[2 * k + 1];
        GrainTrigger t;
        t.trigger = first.trigger || second.trigger;
        // When both frames trigger, the first wins and one grain starts. A second-frame phase is
        // offset by half a frame: 0.4 becomes 0.7.
        if (first.trigger)
            t.phase = first.phase * 0.5f;
        else if (second.trigger)
            t.phase = (1.0f + second.phase) * 0.5f;
        t.centre = first.centre;
        out[k] = t;
    }
}
} // namespace velmora

/*
 * Runs the stretched string's stereo reverb in place, one sample at a time. Each sample moves the
 * write pointer down, steps both LFOs every 32 samples, and diffuses the scaled sum of both
 * channels through four input allpasses. The result then feeds a left and a right tank, each fed
 * back by the other tank's delay tap. Until init binds memory, process returns and leaves both
 * buffers untouched.
 */
#include "engine/models/ResonatorReverb.h"

#include "engine/dsp/SampleConversion.h"

#include <algorithm>

namespace velmora
{
namespace
{
// The mask needs kMemorySize to be a power of two. Every offset stays below kReach, which is less
// than kMemorySize, so no two lines share an address.
constexpr int kMask = ResonatorReverb::kMemorySize - 1;

// A line of base B and length L is written at B and read at B+L-1. Because the pointer drops by
// one each sample, that entry holds the value written L-1 samples earlier.
struct Line
{
    int base, length;
};
constexpr Line kInputAllpasses[] = { { 0, 150 }, { 151, 214 }, { 366, 319 }, { 686, 527 } };
constexpr Line kLeftAllpassA { 1214, 2182 };
constexpr Line kLeftAllpassB { 3397, 2690 };
constexpr Line kLeftDelay { 6088, 4501 };
constexpr Line kRightAllpassA { 10590, 2525 };
constexpr Line kRightAllpassB { 13116, 2197 };
constexpr Line kRightDelay { 15314, 6312 };

constexpr int last (const Line& line) { return line.base + line.length - 1; }

// The wandering taps may read one entry past a delay's end, which still holds its sample from a
// full length earlier.
static_assert (kRightDelay.base + 6261 + 50 + 1 == ResonatorReverb::kReach);
static_assert (kLeftDelay.base + 4460 + 40 + 1 <= ResonatorReverb::kReach);

// The LFOs advance only when (writePointer & 31) is zero, so their rates are scaled up by 32.
constexpr float kLfoUpdate = 32.0f;
} // namespace

void ResonatorReverb::init (std::int16_t* newMemory) noexcept
{
    memory = newMemory;
    if (memory != nullptr)
        std::fill_n (memory, kMemorySize, std::int16_t { 0 });
    writePointer = 0;
    lfo1.init (0.5f * kLfoUpdate / 48000.0f);
    lfo2.init (0.3f * kLfoUpdate / 48000.0f);
    diffusion = 0.625f;
    lowPass = 0.7f;
    lowPassState1 = lowPassState2 = 0.0f;
}

float ResonatorReverb::read (int offset) const noexcept
{
    // Entries are 16-bit: read divides by 32768 and write saturates, so stored values stay within
    // about -1..1.
    return static_cast<float> (memory[(writePointer + offset) & kMask]) * (1.0f / 32768.0f);
}

void ResonatorReverb::write (int offset, float value) noexcept
{
    memory[(writePointer + offset) & kMask] = toInt16Saturating (value * 32768.0f);
}

float ResonatorReverb::readTap (int base, float position) const noexcept
{
    const int k = static_cast<int> (position);
    const float a = read (base + k);
    // Linear interpolation between entries k and k+1 past base: position 6261.3 takes 0.7 of entry
    // 6261 and 0.3 of entry 6262.
    return a + (read (base + k + 1) - a) * (position - static_cast<float> (k));
}

ResonatorReverb::TapModulation ResonatorReverb::tapModulationForTesting() const noexcept
{
    return { lfo1.y0 + 0.5f, lfo2.y0 + 0.5f };
}

void ResonatorReverb::process (float* left, float* right, std::size_t size) noexcept
{
    if (memory == nullptr)
        return;
    const float kappa = diffusion;
    const float t = time;
    const float c = lowPass;
    const float a = amount;
    const float gain = inputGain;
    for (std::size_t i = 0; i < size; ++i)
    {
        // Decrementing first makes this sample's offsets relative to the new pointer, so a value
        // written last sample at base now sits at base+1.
        writePointer = (writePointer - 1) & kMask;
        if ((writePointer & 31) == 0)
        {
            lfo1.next();
            lfo2.next();
        }
        const float m1 = lfo1.y0 + 0.5f;
        const float m2 = lfo2.y0 + 0.5f;

        float x = (left[i] + right[i]) * gain;
        for (const Line& line : kInputAllpasses)
        {
            const float tail = read (last (line));
            const float u = x + kappa * tail;
            write (line.base, u);
            x = tail - kappa * u;
        }
        const float diffused = x;

        {
            const float v = readTap (kRightDelay.base, 6261.0f + 50.0f * m2);
            // One-pole low-pass of the diffused input plus the other tank's tap times time; at
            // lowPass 1 the sum passes unfiltered.
            lowPassState1 += (diffused + t * v - lowPassState1) * c;
            float tail = read (last (kLeftAllpassA));
            const float u = lowPassState1 - kappa * tail;
            write (kLeftAllpassA.base, u);
            float y = u * kappa + tail;
            tail = read (last (kLeftAllpassB));
            const float w = y + kappa * tail;
            write (kLeftAllpassB.base, w);
            y = tail - kappa * w;
            write (kLeftDelay.base, y);
            // At amount 0.35 the channel becomes 0.65 of dry plus 0.7 of the tank output.
            left[i] += (2.0f * y - left[i]) * a;
        }
        {
            const float v = readTap (kLeftDelay.base, 4460.0f + 40.0f * m1);
            lowPassState2 += (diffused + t * v - lowPassState2) * c;
            float tail = read (last (kRightAllpassA));
            const float u = lowPassState2 + kappa * tail;
            write (kRightAllpassA.base, u);
            float y = tail - kappa * u;
            tail = read (last (kRightAllpassB));
            const float w = y - kappa * tail;
            write (kRightAllpassB.base, w);
            y = w * kappa + tail;
            write (kRightDelay.base, y);
            right[i] += (2.0f * y - right[i]) * a;
        }
    }
}
} // namespace velmora

#pragma once

#include <memory>

namespace velmora
{
struct ShortFrame;

/** The frequency shifter with regeneration behind the Shift stage. Stereo in, summed to mono and
    quantised to 16 bits; the left output carries mostly one sideband of the shift and the right
    output the other. Only the processed signal comes back: the caller mixes it with the dry one. */
class CrossModulator
{
public:
    struct Parameters
    {
        float shift;   // 0.08..0.92, 0.5 = none
        float drive;   // 0..1
        float balance; // sideband balance and feedback gain
        float wet;
    };

    struct Impl;

    CrossModulator();
    ~CrossModulator();
    CrossModulator (const CrossModulator&) = delete;
    CrossModulator& operator= (const CrossModulator&) = delete;

    /** A rate of 1 or less (or NaN) is taken as 48000; the block size is not used. */
    void prepare (double sampleRate, int maxBlock);

    /** shift -1..1 and drive 0..1 (clamped; not finite counts as 0); writes count samples per
        channel. Outputs may alias inputs. Before prepare it writes silence. */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count, float shift,
                  float drive) noexcept;

    double sampleRate() const noexcept;

    Impl& implForTesting() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora

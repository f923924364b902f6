#pragma once

namespace velmora
{
/** Owning holder of the cross-modulation engine behind the Shift stage. Until the engine itself
    is in, it answers as it does before prepare: silence. */
class CrossModulator
{
public:
    CrossModulator();
    ~CrossModulator();
    CrossModulator (const CrossModulator&) = delete;
    CrossModulator& operator= (const CrossModulator&) = delete;

    /** A rate of 1 or less is taken as 48000; the block size is not used. */
    void prepare (double sampleRate, int maxBlock);

    /** shift -1..1 and drive 0..1 (both clamped); writes count wet samples per channel. */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count, float shift,
                  float drive) noexcept;

    double sampleRate() const noexcept { return rate; }

private:
    double rate = 48000.0;
};
} // namespace velmora

/*
 * Sizes the string slots' delay rings and renders one slot as a worker-pool job, delaying both
 * stereo channels by the slot's compensation through a shared write position.
 */
#include "processor/HostedSlot.h"

namespace velmora
{
void HostedSlot::prepareDelay (int samples)
{
    // For 512-sample blocks each ring holds 512 + 65536 = 66048 samples, longer than any
    // compensation, so the read index never goes negative.
    delayLeft.assign (static_cast<size_t> (std::max (samples, 64) + maxCompensation), 0.0f);
    delayRight = delayLeft;
    delayWrite = 0;
}

void renderHostedSlot (void* slotPointer, int)
{
    auto& slot = *static_cast<HostedSlot*> (slotPointer);
    const int m = slot.renderLength;
    // Wraps the slot's own channel memory: nothing is allocated for up to 32 channels.
    juce::AudioBuffer<float> render (slot.buffer.getArrayOfWritePointers(), slot.buffer.getNumChannels(), m);
    render.clear();
    slot.instance->processBlock (render, slot.midi);

    const int delay = slot.compensation.load (std::memory_order_relaxed);
    if (delay > 0 && !slot.delayLeft.empty() && render.getNumChannels() >= 2)
    {
        const int length = static_cast<int> (slot.delayLeft.size());
        float* rings[] = {slot.delayLeft.data(), slot.delayRight.data()};
        int write = slot.delayWrite;
        for (int channel = 0; channel < 2; ++channel)
        {
            auto* samples = render.getWritePointer (channel);
            auto* ring = rings[channel];
            // Both channels start from the same write position so their delays stay aligned; the
            // position is stored once, after the second channel.
            write = slot.delayWrite;
            for (int i = 0; i < m; ++i)
            {
                ring[write] = samples[i];
                samples[i] = ring[(write - delay + length) % length];
                write = (write + 1) % length;
            }
        }
        slot.delayWrite = write;
    }
    // getWritePointer in the delay path resets the buffer's clear flag, so a delayed slot never
    // reports silence.
    slot.renderedSilence = render.hasBeenCleared();
}
} // namespace velmora

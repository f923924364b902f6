#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace velmora
{
// One hosting slot: a hosted instrument with its work buffers and, for the string slots, the
// delay that lines its output up with the slowest string instrument.
struct HostedSlot
{
    // Longest delay a slot's output can be given, in samples.
    static constexpr int maxCompensation = 65536;

    // Shared only with a state save in progress, which keeps the instance alive while it reads
    // it; the audio thread and the workers use the raw pointer under the hosting lock.
    std::shared_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> delayLeft, delayRight;
    int delayWrite = 0;
    std::atomic<int> compensation{0};
    int latency = 0;
    int renderLength = 0;
    // The render left the buffer untouched (its clear flag), so it adds nothing to the output.
    bool renderedSilence = true;
    // The saved section of an instrument that belongs here but is not loaded; invalid otherwise.
    juce::ValueTree savedState;

    // Sizes both delay rings for blocks of up to samples plus the longest compensation, all zero.
    void prepareDelay (int samples);
};

// The worker-pool job: renders one string slot's renderLength samples from its midi into its
// buffer and applies its compensation.
void renderHostedSlot (void* slot, int index);
} // namespace velmora

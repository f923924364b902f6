#pragma once

#include "app/StandaloneFramework.h"
#include "platform/JackMidi.h"

#include <memory>

namespace velmora
{
// Ties the holder's current processor to what the program runs around it: the output latency of
// the open audio device, refreshed on every device start and change, and the program's own JACK
// MIDI ports, which stay open across a reset's new processor. Lives beside the holder and goes
// before it. Message thread.
class StandaloneProcessorLink : private juce::ChangeListener
{
public:
    explicit StandaloneProcessorLink (juce::StandalonePluginHolder& holder);
    ~StandaloneProcessorLink() override;

    // After the holder has made a processor (at start, and after a reset to the default state).
    void processorCreated();
    // Before the holder deletes its processor (a reset, or the holder's end).
    void processorGoing();

    // Output latency of the open device in milliseconds; 0 without one, or when it reports no
    // real sample rate.
    static double outputLatencyMs (juce::AudioIODevice* device);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void updateLatency();

    juce::StandalonePluginHolder& holder;
    std::unique_ptr<velmora::platform::JackMidi> jackMidi;
};
} // namespace velmora

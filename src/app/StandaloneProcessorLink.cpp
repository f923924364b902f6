/*
 * Keeps the holder's current processor supplied with the open device's output latency and with the
 * program's JACK MIDI bridge. The constructor opens the ports, listens to the device manager and
 * runs processorCreated. Each device change then stores the latency again. processorCreated and
 * processorGoing attach and detach the bridge around a processor's life.
 */
#include "app/StandaloneProcessorLink.h"

#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"

#include <cmath>

namespace velmora
{
StandaloneProcessorLink::StandaloneProcessorLink (juce::StandalonePluginHolder& h) : holder (h)
{
    jackMidi = std::make_unique<velmora::platform::JackMidi> (velmora::editionName, velmora::isMidiEdition);
    holder.deviceManager.addChangeListener (this);
    processorCreated();
}

StandaloneProcessorLink::~StandaloneProcessorLink()
{
    holder.deviceManager.removeChangeListener (this);
    // The destructor body runs before the members are destroyed, so the processor lets go of the
    // bridge while jackMidi still owns it.
    processorGoing();
}

void StandaloneProcessorLink::processorCreated()
{
    updateLatency();
    if (auto* processor = dynamic_cast<VelmoraProcessor*> (holder.processor.get()))
        processor->setMidiBridge (jackMidi->bridge());
}

void StandaloneProcessorLink::processorGoing()
{
    if (auto* processor = dynamic_cast<VelmoraProcessor*> (holder.processor.get()))
        processor->setMidiBridge (nullptr);
}

double StandaloneProcessorLink::outputLatencyMs (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return 0.0;
    // No audio device runs this slowly: a rate below it is one the device does not know yet, and
    // dividing by it would move the clock's prediction by seconds.
    constexpr double kLowestRealRate = 1000.0;
    const double rate = device->getCurrentSampleRate();
    const int samples = device->getOutputLatencyInSamples();
    if (! std::isfinite (rate) || rate < kLowestRealRate || samples <= 0)
        return 0.0;
    // For example, 512 samples at 48000 Hz give 512 * 1000 / 48000, about 10.67 ms.
    return samples * 1000.0 / rate;
}

void StandaloneProcessorLink::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateLatency();
}

void StandaloneProcessorLink::updateLatency()
{
    if (auto* processor = dynamic_cast<VelmoraProcessor*> (holder.processor.get()))
        processor->deviceOutputLatencyMs.store (outputLatencyMs (holder.deviceManager.getCurrentAudioDevice()),
                                                std::memory_order_relaxed);
}
} // namespace velmora

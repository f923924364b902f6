#include "app/StandaloneProcessorLink.h"

#include "processor/VelmoraProcessor.h"

namespace velmora
{
StandaloneProcessorLink::StandaloneProcessorLink (juce::StandalonePluginHolder& h) : holder (h)
{
    holder.deviceManager.addChangeListener (this);
    processorCreated();
}

StandaloneProcessorLink::~StandaloneProcessorLink()
{
    holder.deviceManager.removeChangeListener (this);
    processorGoing();
}

void StandaloneProcessorLink::processorCreated()
{
    updateLatency();
}

void StandaloneProcessorLink::processorGoing()
{
}

double StandaloneProcessorLink::outputLatencyMs (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return 0.0;
    return device->getOutputLatencyInSamples() * 1000.0 / juce::jmax (device->getCurrentSampleRate(), 1.0);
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

#include "app/StandaloneProcessorLink.h"

#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"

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

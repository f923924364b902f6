#include "processor/VelmoraProcessor.h"

#include "gui/editor/VelmoraEditor.h"
#include "processor/Edition.h"

VelmoraProcessor::VelmoraProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    addListener (this);
}

VelmoraProcessor::~VelmoraProcessor()
{
    removeListener (this);
}

const juce::String VelmoraProcessor::getName() const
{
    return velmora::editionName;
}

void VelmoraProcessor::prepareToPlay (double, int) {}

void VelmoraProcessor::releaseResources() {}

void VelmoraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

void VelmoraProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

juce::AudioProcessorEditor* VelmoraProcessor::createEditor()
{
    return new VelmoraEditor (*this);
}

void VelmoraProcessor::getStateInformation (juce::MemoryBlock&) {}

void VelmoraProcessor::setStateInformation (const void*, int) {}

bool VelmoraProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

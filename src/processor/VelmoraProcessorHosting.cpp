/*
 * Forwards each hosting call to hosted, which holds the plug-in instances by slot. if constexpr on
 * the edition decides at compile time whether each call is made at all. hostedSlotName and
 * writeHostedState have no edition guard.
 */
#include "processor/VelmoraProcessor.h"

#include "processor/Edition.h"

// Hosting is the MIDI edition's: in the instrument edition every step here does nothing.

bool VelmoraProcessor::installHostedInstance (std::unique_ptr<juce::AudioPluginInstance>& instance,
                                              const juce::PluginDescription& description, int slot)
{
    if constexpr (!velmora::isMidiEdition)
    {
        // The instrument edition destroys the instance and still reports success.
        instance.reset();
        return true;
    }
    return hosted.install (instance, description, slot);
}

void VelmoraProcessor::removeHostedInstance (int slot)
{
    if constexpr (velmora::isMidiEdition)
        hosted.remove (slot);
}

juce::String VelmoraProcessor::hostedSlotName (int slot) const
{
    // Unguarded, so the instrument edition also asks hosted for the name.
    return hosted.slotName (slot);
}

void VelmoraProcessor::updateHostedLatency()
{
    if constexpr (velmora::isMidiEdition)
        hosted.updateLatency();
}

void VelmoraProcessor::restoreMainSlot (const juce::ValueTree& section)
{
    if constexpr (velmora::isMidiEdition)
        hosted.restoreMain (section);
}

void VelmoraProcessor::restoreStringSlots (const juce::ValueTree& section)
{
    if constexpr (velmora::isMidiEdition)
        hosted.restoreStrings (section);
}

void VelmoraProcessor::restoreHostedSlot (const velmora::HostedSlotState& texts, int slot)
{
    if constexpr (velmora::isMidiEdition)
        hosted.restoreSlot (texts, slot);
}

std::unique_ptr<juce::MessageManagerLock> VelmoraProcessor::prepareHostedInstruments (double rate, int maximumBlockSize)
{
    if constexpr (!velmora::isMidiEdition)
        return nullptr;
    // Hands back whatever lock hosted.prepare returns; the instrument edition returns null.
    return hosted.prepare (rate, maximumBlockSize);
}

void VelmoraProcessor::releaseHostedInstruments()
{
    if constexpr (velmora::isMidiEdition)
        hosted.release();
}

void VelmoraProcessor::beginHostedBlock()
{
    if constexpr (velmora::isMidiEdition)
        hosted.beginBlock();
}

void VelmoraProcessor::renderHostedInstruments (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& outgoingMidi)
{
    if constexpr (velmora::isMidiEdition)
        hosted.render (buffer, outgoingMidi);
}

void VelmoraProcessor::resetHostedInstruments()
{
    if constexpr (velmora::isMidiEdition)
        hosted.requestReset();
}

void VelmoraProcessor::writeHostedState (juce::ValueTree& stateTree)
{
    // In the instrument edition, capture yields empty sections and placing does nothing, so the
    // tree is left as it came.
    placeHostedState (stateTree, captureHostedState());
}

velmora::HostedInstruments::Sections VelmoraProcessor::captureHostedState() const
{
    if constexpr (velmora::isMidiEdition)
        return hosted.captureState();
    return {};
}

void VelmoraProcessor::placeHostedState (juce::ValueTree& stateTree,
                                         const velmora::HostedInstruments::Sections& sections)
{
    // The instrument edition leaves the sections as a MIDI edition's state brought them.
    if constexpr (velmora::isMidiEdition)
        velmora::HostedInstruments::placeState (stateTree, sections);
}

void VelmoraProcessor::restoreHostedState (const juce::ValueTree& restoredTree)
{
    if constexpr (velmora::isMidiEdition)
    {
        // The main slot lives under the child HOSTED and the per-string slots under HOSTED6.
        hosted.restoreMain (restoredTree.getChildWithName ("HOSTED"));
        hosted.restoreStrings (restoredTree.getChildWithName ("HOSTED6"));
    }
}

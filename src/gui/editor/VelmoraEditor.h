#pragma once

#include "gui/look/ColourScheme.h"
#include "gui/look/LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class VelmoraProcessor;

// The editor window of both editions.
class VelmoraEditor : public juce::AudioProcessorEditor, private juce::ChangeListener
{
public:
    explicit VelmoraEditor (VelmoraProcessor&);
    ~VelmoraEditor() override;

    void paint (juce::Graphics&) override;

private:
    // A colour scheme chosen in any window of this module.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    VelmoraProcessor& processor;
    quorin::LookAndFeel lookAndFeel;
    quorin::TileLnf tileLookAndFeel; // for the compact bars and small faders
    std::shared_ptr<velmora::scheme::Hub> schemeHub;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraEditor)
};

#pragma once

#include "app/StandaloneFramework.h"

#include <memory>

namespace velmora
{
// The content of the "Audio/MIDI Settings" dialog: the framework's device selector (JACK and
// ALSA here, with the MIDI inputs, and the MIDI outputs where the processor sends MIDI) above a
// 76-pixel band that holds a logo area and a note. The band stays empty on this platform: its
// logo is a third party's mark that is not shipped, and its note is about a driver type that is
// not offered here.
class SettingsWithAsio : public juce::Component
{
public:
    static constexpr int kBandHeight = 76;

    SettingsWithAsio (juce::StandalonePluginHolder& holder, juce::AudioDeviceManager& deviceManager,
                      int maxInputChannels, int maxOutputChannels);
    // Writes the choices into the settings ("audioSetup") and saves the file, so that closing
    // the dialog keeps them even if the program never gets to save at its end.
    ~SettingsWithAsio() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    // Keeps position and width; the height follows the device selector.
    void setToRecommendedSize();

    juce::AudioDeviceSelectorComponent& selector() { return deviceSelector; }
    juce::Rectangle<int> logoArea() const { return asioLogoArea; }
    const juce::Label& note() const { return asioNote; }

private:
    juce::StandalonePluginHolder& owner;
    juce::AudioDeviceSelectorComponent deviceSelector;
    std::unique_ptr<juce::Drawable> asioLogo;
    juce::Rectangle<int> asioLogoArea;
    juce::Label asioNote;
    bool isResizing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWithAsio)
};

// The channel limits the dialog offers for the holder's processor: [inputs, outputs].
std::pair<int, int> settingsChannelLimits (const juce::StandalonePluginHolder& holder);

// Opens the "Audio/MIDI Settings" dialog for the holder (asynchronous, modal, Escape closes it).
juce::DialogWindow* launchAudioSettingsDialog (juce::StandalonePluginHolder& holder);

// Deletes every open settings dialog. Its selector works on the holder's device manager, so the
// dialog must go before the holder does.
void closeAudioSettingsDialogs();
} // namespace velmora

#pragma once

#include "app/StandaloneFramework.h"
#include "app/StandaloneOptionsMenu.h"
#include "app/StandaloneProcessorLink.h"

#include <memory>

namespace velmora
{
// The standalone program's main window: the framework's standalone window (title bar, "Options"
// button, the editor as content, close = save and quit, stored position) with the program's own
// Options menu. It builds its holder, and with it the processor, itself.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    // settings: the program's settings file, not owned. The holder prefers a running JACK server
    // when the settings keep no device set-up, gets no channel configuration, and opens no MIDI
    // input by itself.
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    void buildOptionsMenu (juce::PopupMenu& menu);
    // The chosen menu item's action (0: the menu was dismissed).
    void handleMenuResult (int result);

    // What the menu's own actions reach; tests replace it.
    OptionsMenuServices services = OptionsMenuServices::standard();

private:
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings,
                      const juce::String& preferredDevice);

    void buttonClicked (juce::Button*) override;

    std::unique_ptr<StandaloneProcessorLink> link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
} // namespace velmora

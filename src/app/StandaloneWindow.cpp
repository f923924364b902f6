/*
 * Main window of the standalone program: the framework's standalone window with the program's own
 * Options menu. Construction reads the preferred device from the settings, lets the base class
 * build the holder, prunes JACK input, and then attaches the processor link. A click on Options
 * builds the menu, and the chosen item goes to the program's menu handling first.
 */
#include "app/StandaloneWindow.h"

#include "app/SettingsWithAsio.h"
#include "app/StandaloneSettings.h"
#include "platform/AudioDeviceChoice.h"

namespace velmora
{
namespace
{
// The menu id whose framework handling is bracketed by the link's processorGoing and
// processorCreated calls.
constexpr int kResetToDefaultStateId = 4;
} // namespace

// Delegates so that preferredAudioDevice is asked only once, and the same name reaches both the
// base class and the JACK input pruning.
StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
    : StandaloneWindow (title, background, settings, preferredAudioDevice (settings))
{
}

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings,
                                    const juce::String& preferredDevice)
    : juce::StandaloneFilterWindow (title, background, settings, false, preferredDevice, nullptr, {}, false)
{
    platform::dropUnusedJackInput (pluginHolder->deviceManager, preferredDevice);
    // Made only after the base constructor has run, because it binds to the holder that
    // constructor creates.
    link = std::make_unique<StandaloneProcessorLink> (*pluginHolder);
}

// The link goes first: it lets go of the processor and the device manager before the framework
// window deletes the holder.
StandaloneWindow::~StandaloneWindow() = default;

void StandaloneWindow::buildOptionsMenu (juce::PopupMenu& menu)
{
    // Qualified so the call reaches the free function and not this member of the same name.
    velmora::buildOptionsMenu (menu, getAudioProcessor());
}

void StandaloneWindow::buttonClicked (juce::Button* button)
{
    juce::PopupMenu menu;
    buildOptionsMenu (menu);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (button),
                        menuResultFor<StandaloneWindow> (*this, [] (StandaloneWindow& w, int result) {
                            w.handleMenuResult (result);
                        }));
}

void StandaloneWindow::handleMenuResult (int result)
{
    switch (applyOptionsMenuResult (*this, result, services))
    {
        case OptionsMenuFollowUp::none:
            break;
        case OptionsMenuFollowUp::openAudioSettings:
            launchAudioSettingsDialog (*pluginHolder);
            break;
        case OptionsMenuFollowUp::frameworkWindow:
            if (result == kResetToDefaultStateId)
            {
                link->processorGoing();
                juce::StandaloneFilterWindow::handleMenuResult (result);
                link->processorCreated();
            }
            else
            {
                juce::StandaloneFilterWindow::handleMenuResult (result);
            }
            break;
    }
}
} // namespace velmora

/*
 * Builds the standalone window's Options menu and carries out the program's own part of a chosen
 * item. Ids 1 to 4 belong to the framework window's actions, and 5 and 6 to the update check and
 * the manual. A separate block of ids covers the colour schemes, and ids from 1000 upward are the
 * processor's own items. applyOptionsMenuResult handles what it can through the given services and
 * returns what the window must still do.
 */
#include "app/StandaloneOptionsMenu.h"

#include "app/CheckForUpdates.h"
#include "app/SiteAddress.h"
#include "gui/look/ColourScheme.h"
#include "gui/look/Palette.h"
#include "processor/VelmoraProcessor.h"

namespace velmora
{
namespace
{
constexpr int kFirstProcessorItemId = 1000;
constexpr int kCheckForUpdatesId = 5;
constexpr int kManualId = 6;
} // namespace

void buildOptionsMenu (juce::PopupMenu& menu, juce::AudioProcessor* processor)
{
    menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (2, TRANS ("Save current state..."));
    menu.addItem (3, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (4, TRANS ("Reset to default state"));
    menu.addSeparator();

    // Only a VelmoraProcessor whose onFillOptionsMenu is set adds items; other processors get
    // none, and no extra separator.
    if (auto* velmora = dynamic_cast<VelmoraProcessor*> (processor); velmora != nullptr && velmora->onFillOptionsMenu)
    {
        velmora->onFillOptionsMenu (menu);
        menu.addSeparator();
    }

    menu.addSubMenu ("Colour scheme", scheme::addSchemeMenuItems());
    menu.addItem (kManualId, juce::String ("Manual (") + siteHost + ")");
    menu.addSeparator();
    menu.addItem (kCheckForUpdatesId, "Check for updates...");
}

OptionsMenuServices OptionsMenuServices::standard()
{
    // The lambda picks the overload of checkForUpdates that takes no arguments, which a bare
    // function name could not do here.
    return { platform::openInBrowser, [] { velmora::checkForUpdates(); }, scheme::schemeFilePath() };
}

OptionsMenuFollowUp applyOptionsMenuResult (juce::ResizableWindow& window, int result, const OptionsMenuServices& services)
{
    // Dismissal and processor items are handled first, so no later branch acts on them.
    if (result == 0 || result >= kFirstProcessorItemId)
        return OptionsMenuFollowUp::none;

    if (result >= scheme::kSchemeMenuFirstId && result < scheme::kSchemeMenuFirstId + scheme::kSchemeCount)
    {
        // The chosen scheme's index is the result minus the first scheme id, and the window then
        // takes the palette's window colour as its background.
        scheme::saveScheme (result - scheme::kSchemeMenuFirstId, services.schemeFile);
        window.setBackgroundColour (scheme::Palette::window);
        return OptionsMenuFollowUp::none;
    }

    if (result == kCheckForUpdatesId)
    {
        if (services.checkForUpdates)
            services.checkForUpdates();
        return OptionsMenuFollowUp::none;
    }

    if (result == kManualId)
    {
        // No browser: nothing happens, as with any failed launch.
        if (services.openInBrowser)
            services.openInBrowser (manualAddress());
        return OptionsMenuFollowUp::none;
    }

    if (result == 1)
        return OptionsMenuFollowUp::openAudioSettings;
    return OptionsMenuFollowUp::frameworkWindow;
}
} // namespace velmora

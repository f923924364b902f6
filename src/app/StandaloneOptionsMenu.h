#pragma once

#include "app/SiteAddress.h"
#include "platform/BrowserLauncher.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{
// The Options menu of the standalone window: the framework window's settings and state items,
// the processor's own items (when its editor has installed them), the colour schemes, the manual
// and the update check. Built afresh for every opening.
void buildOptionsMenu (juce::PopupMenu& menu, juce::AudioProcessor* processor);

// What the menu's own actions reach; tests put fakes and a private folder in.
struct OptionsMenuServices
{
    platform::BrowserLauncher openInBrowser;
    std::function<void()> checkForUpdates;
    juce::File schemeFile; // where a chosen colour scheme is stored

    // The user's browser, the shared update check and the per-user "colour-scheme.txt".
    static OptionsMenuServices standard();
};

// What is left for the window after the program's own actions.
enum class OptionsMenuFollowUp
{
    none,
    openAudioSettings, // id 1
    frameworkWindow    // ids 2 to 4 (and anything else outside the program's own ids)
};

// Runs the program's own action for a menu result: nothing for 0 (dismissed) and for the
// processor's items (1000 and above, which act by themselves), a colour scheme (100 to 105,
// which also repaints the window's background), the update check (5) and the manual (6).
OptionsMenuFollowUp applyOptionsMenuResult (juce::ResizableWindow& window, int result, const OptionsMenuServices&);

// A menu result callback that holds the window weakly: a result for a window deleted while its
// menu was open is ignored.
template <typename Window>
std::function<void (int)> menuResultFor (Window& window, std::function<void (Window&, int)> handle)
{
    return [safe = juce::Component::SafePointer<Window> (&window), handle = std::move (handle)] (int result) {
        if (auto* w = safe.getComponent())
            handle (*w, result);
    };
}
} // namespace velmora

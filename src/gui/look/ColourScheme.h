#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::scheme
{
// Tells the open editors that the colour scheme changed. Shared through std::shared_ptr: it lives
// while an editor holds it, and a change made with no editor open reaches nobody.
class Hub : public juce::ChangeBroadcaster
{
};

// The process-wide slot through which getHub finds the live Hub. Holds it weakly, so it never
// keeps a Hub alive by itself.
struct HubHolder
{
    juce::SpinLock lock;
    std::weak_ptr<Hub> hub;

    static HubHolder& instance();
};

// The live Hub, or a new one when nobody holds the previous one any more.
std::shared_ptr<Hub> getHub();

// "colour-scheme.txt" in the per-user data folder; an empty File when there is no such folder.
juce::File schemeFilePath();

// The stored scheme index 0..5; 0 when the file is missing, is a folder, or holds no number.
int loadScheme();
int loadScheme (const juce::File& file);

// Stores the index (clamped to 0..5), applies it and tells the Hub's listeners at once on the
// calling thread (the message thread). A file that cannot be written, or an empty path, stores
// nothing but the scheme is still applied and announced.
void saveScheme (int index);
void saveScheme (int index, const juce::File& file);

// The six schemes as menu items with ids 100 to 105, the active one ticked.
static constexpr int kSchemeMenuFirstId = 100;
juce::PopupMenu addSchemeMenuItems();
} // namespace velmora::scheme

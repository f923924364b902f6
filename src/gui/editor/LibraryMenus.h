#pragma once

#include "gui/editors/LibraryDialogs.h"
#include "processor/Block.h"
#include "processor/UserLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelmoraProcessor;

namespace velmora
{
// What a library choice changes in the editor beyond the processor. Empty members are skipped.
struct LibraryViewHooks
{
    // The chord-block section's working block, which patterns are read from and written to.
    std::function<Block&()> workingBlock;
    // Carries the working block to the selected blocks, then shows it.
    std::function<void()> applyChordEdit;
    std::function<void()> refreshChordReadout;
    std::function<void()> refreshRollCaption;
    std::function<void()> clearBlockSelection;
    std::function<void (int index)> selectBlock;
    std::function<void()> refreshRouteBadges;
    // Returns the OSC A screen to the parameters all strings share.
    std::function<void()> showSharedOscA;
    std::function<void()> refreshOperatorPanel;
    std::function<void()> repaintStreamLane;
    std::function<void()> repaint;
};

// The Sounds, Progressions, Patterns and Rolls menus: their contents, what their items do, and
// the save and delete flows. The editor owns one and shows its menus from the four boxes; the
// pattern's name lives here, the other current names in the processor. Message thread.
class LibraryMenus
{
public:
    // Ids of the common tail and of the roll's meter items.
    static constexpr int kFirstUserId = 1000;
    static constexpr int kSaveId = 5000;
    static constexpr int kDeleteId = 5001;
    static constexpr int kEightStepsId = 5010;
    static constexpr int kSixStepsId = 5011;

    LibraryMenus (VelmoraProcessor&, LibraryDialogs&, LibraryViewHooks,
                  juce::File dataFolder = platform::userDataFolder());

    juce::StringArray userItems (LibraryKind) const;

    // Each menu for the user items listed when it opens.
    juce::PopupMenu buildSoundMenu (const juce::StringArray& userNames) const;
    juce::PopupMenu buildProgressionMenu (const juce::StringArray& userNames) const;
    juce::PopupMenu buildPatternMenu (const juce::StringArray& userNames) const;
    juce::PopupMenu buildRollMenu (const juce::StringArray& userNames) const;
    juce::PopupMenu buildMenu (LibraryKind, const juce::StringArray& userNames) const;

    // The common tail: the "User" submenu (when there are user items), the save item and, while
    // a user item is current, its delete item.
    static void addUserSubmenu (juce::PopupMenu&, const juce::StringArray& userNames, const juce::String& currentName,
                                bool currentIsUser, const juce::String& saveText);

    // Lists the kind's folder, builds its menu and shows it at the box; the result reaches
    // onChosen with the list as it was, unless this object is gone or the menu was dismissed.
    void showMenu (LibraryKind, juce::Component& box);

    // A menu's result with the user items listed when it opened; 0 and unknown ids do nothing.
    void onChosen (LibraryKind, int id, const juce::StringArray& userNames);
    void onSoundChosen (int id, const juce::StringArray& userNames);
    void onProgressionChosen (int id, const juce::StringArray& userNames);
    void onPatternChosen (int id, const juce::StringArray& userNames);
    void onRollChosen (int id, const juce::StringArray& userNames);

    void setProgressionName (const juce::String& name, bool user);
    // 6 makes the roll six steps long, anything else eight; a changed roll's name gets a "*".
    void setRollMeter (int steps);
    // The roll box's text: the roll's name, or "Roll" without one.
    juce::String rollCaption() const;
    static juce::String rollCaption (const juce::String& rollName);

    juce::String patternName;
    bool patternUser = false;

private:
    struct Current
    {
        juce::String name;
        bool user = false;
    };
    Current current (LibraryKind) const;

    void startSave (LibraryKind);
    void confirmOverwrite (LibraryKind, const juce::String& name, std::function<void()> action);
    void save (LibraryKind, const juce::String& name);
    void deleteCurrent (LibraryKind);
    void loadUserItem (LibraryKind, const juce::String& name);
    void afterSoundLoad();
    void afterPatternChange();

    VelmoraProcessor& processor;
    LibraryDialogs& dialogs;
    LibraryViewHooks hooks;
    juce::File dataFolder;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryMenus)
};
} // namespace velmora

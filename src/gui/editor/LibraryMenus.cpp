/*
 * Builds and answers the library popup menus for sounds, progressions, patterns and rolls. Factory
 * rows take ids from 1 upward, user items saved in dataFolder take kFirstUserId onward, and save,
 * delete and the two roll meters have fixed ids. showMenu lists the user items, builds the menu
 * for the kind and sends the chosen id to that kind's handler. The handler loads into the
 * processor or, through the view hooks, into the working block. Saving asks for a name, may
 * confirm an overwrite and then writes; deleting removes the current user item. The pattern's
 * current name lives here, while the other kinds' names come from the processor.
 */
#include "gui/editor/LibraryMenus.h"

#include "parameters/FactorySounds.h"
#include "processor/LibraryItems.h"
#include "processor/LibraryTables.h"
#include "processor/StateSections.h"
#include "processor/VelmoraProcessor.h"

namespace velmora
{
namespace libraryMenus
{
// With more categories than this, the rows of every later category go into the last submenu.
constexpr int kMaxSoundCategories = 8;

juce::String text (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}

juce::String lowerWord (LibraryKind kind)
{
    return juce::String (libraryKindWord (kind)).toLowerCase();
}

void call (const std::function<void()>& hook)
{
    // Hooks the view did not set are skipped.
    if (hook)
        hook();
}

// Submenus in the order their categories first appear.
template <typename Rows, typename Fill>
void addCategorySubmenus (juce::PopupMenu& menu, const Rows& rows, int maxCategories, Fill&& fill)
{
    juce::StringArray categories;
    std::vector<juce::PopupMenu> submenus;
    for (std::size_t row = 0; row < rows.size(); ++row)
    {
        const auto category = text (rows[row].category);
        // Categories are numbered by their first appearance among the rows, so the submenus follow
        // the table's order.
        int index = categories.indexOf (category);
        if (index < 0 && categories.size() < maxCategories)
        {
            categories.add (category);
            submenus.emplace_back();
            index = categories.size() - 1;
        }
        // The row index is passed on, and the fill functions use row + 1 as the item id so a
        // chosen id maps straight back to its row. A row whose category found no room goes into
        // the last submenu.
        fill (submenus[(std::size_t) (index < 0 ? maxCategories - 1 : index)], (int)row);
    }
    // Submenus are added only after every row has been placed, so each holds all of its rows.
    for (int i = 0; i < categories.size(); ++i)
        menu.addSubMenu (categories[i], submenus[(std::size_t)i]);
}
} // namespace libraryMenus

LibraryMenus::LibraryMenus (VelmoraProcessor& p, LibraryDialogs& d, LibraryViewHooks h, juce::File folder)
    : processor (p), dialogs (d), hooks (std::move (h)), dataFolder (std::move (folder))
{
}

juce::StringArray LibraryMenus::userItems (LibraryKind kind) const
{
    return listUserItems (kind, dataFolder);
}

LibraryMenus::Current LibraryMenus::current (LibraryKind kind) const
{
    // Returns the current name and whether it is a user item. Sound and progression come from the
    // processor's UI memory, pattern from this object's fields, and roll from the processor's
    // current roll.
    switch (kind)
    {
    case LibraryKind::sound:
    {
        const auto memory = processor.uiMemory();
        return {memory.soundName, memory.soundUser};
    }
    case LibraryKind::progression:
    {
        const auto memory = processor.uiMemory();
        return {memory.progName, memory.progUser};
    }
    case LibraryKind::pattern:
        return {patternName, patternUser};
    case LibraryKind::roll:
    {
        const auto roll = processor.currentRoll();
        return {roll.name, roll.user};
    }
    }
    return {};
}

void LibraryMenus::addUserSubmenu (juce::PopupMenu& menu, const juce::StringArray& userNames,
                                   const juce::String& currentName, bool currentIsUser, const juce::String& saveText)
{
    if (!userNames.isEmpty())
    {
        menu.addSeparator();
        juce::PopupMenu user;
        for (int i = 0; i < userNames.size(); ++i)
            user.addItem (kFirstUserId + i, userNames[i], true, currentIsUser && userNames[i] == currentName);
        // The User submenu is ticked when the current item is a user item; its entry is ticked
        // when the name matches too.
        menu.addSubMenu ("User", user, true, nullptr, currentIsUser);
    }
    menu.addSeparator();
    menu.addItem (kSaveId, saveText);
    // Delete is offered only for a named user item; factory items can't be deleted.
    if (currentIsUser && currentName.isNotEmpty())
        menu.addItem (kDeleteId, "Delete \"" + currentName + "\"");
}

juce::PopupMenu LibraryMenus::buildSoundMenu (const juce::StringArray& userNames) const
{
    const auto now = current (LibraryKind::sound);
    juce::PopupMenu menu;
    const auto& rows = factorySounds();
    libraryMenus::addCategorySubmenus (menu, rows, libraryMenus::kMaxSoundCategories,
                                       [&] (juce::PopupMenu& submenu, int row)
                                       {
                                           const auto name = libraryMenus::text (rows[(std::size_t)row].name);
                                           // A factory entry is ticked only when the current item
                                           // is not a user item and the names match, so a user
                                           // item with a factory name is not mistaken for it.
                                           submenu.addItem (row + 1, name, true, !now.user && now.name == name);
                                       });
    addUserSubmenu (menu, userNames, now.name, now.user, "Save sound as...");
    return menu;
}

juce::PopupMenu LibraryMenus::buildProgressionMenu (const juce::StringArray& userNames) const
{
    const auto now = current (LibraryKind::progression);
    juce::PopupMenu menu;
    libraryMenus::addCategorySubmenus (menu, factoryProgressions, numFactoryProgressions,
                                       [&] (juce::PopupMenu& submenu, int row)
                                       {
                                           const auto name =
                                               libraryMenus::text (factoryProgressions[(std::size_t)row].name);
                                           submenu.addItem (row + 1, name, true, !now.user && now.name == name);
                                       });
    addUserSubmenu (menu, userNames, now.name, now.user, "Save progression as...");
    return menu;
}

juce::PopupMenu LibraryMenus::buildPatternMenu (const juce::StringArray& userNames) const
{
    juce::PopupMenu menu;
    for (int row = 0; row < numFactoryPatterns; ++row)
    {
        const auto name = libraryMenus::text (factoryPatterns[(std::size_t)row].name);
        menu.addItem (row + 1, name, true, !patternUser && patternName == name);
    }
    addUserSubmenu (menu, userNames, patternName, patternUser, "Save pattern as...");
    return menu;
}

juce::PopupMenu LibraryMenus::buildRollMenu (const juce::StringArray& userNames) const
{
    const auto roll = processor.currentRoll();
    juce::PopupMenu menu;
    for (int row = 0; row < numFactoryRolls; ++row)
    {
        const auto name = libraryMenus::text (factoryRolls[(std::size_t)row].name);
        menu.addItem (row + 1, name, true, !roll.user && roll.name == name);
    }
    addUserSubmenu (menu, userNames, roll.name, roll.user, "Save roll as...");
    menu.addSeparator();
    menu.addSectionHeader ("METER");
    // Any length other than 6 shows as eight steps.
    menu.addItem (kEightStepsId, "4/4  -  eight steps", true, roll.roll.len != 6);
    menu.addItem (kSixStepsId, "3/4 and 6/8  -  six steps", true, roll.roll.len == 6);
    return menu;
}

juce::PopupMenu LibraryMenus::buildMenu (LibraryKind kind, const juce::StringArray& userNames) const
{
    switch (kind)
    {
    case LibraryKind::sound:
        return buildSoundMenu (userNames);
    case LibraryKind::progression:
        return buildProgressionMenu (userNames);
    case LibraryKind::pattern:
        return buildPatternMenu (userNames);
    case LibraryKind::roll:
        return buildRollMenu (userNames);
    }
    return {};
}

void LibraryMenus::showMenu (LibraryKind kind, juce::Component& box)
{
    // The user names are read once and captured in the callback, so ids resolve against the list
    // that was shown even if the folder changes while the menu is open.
    const auto names = userItems (kind);
    auto options = juce::PopupMenu::Options().withTargetComponent (&box);
    // Sound and progression menus are anchored to the box's screen area; the others only have the
    // box as their target.
    if (kind == LibraryKind::sound || kind == LibraryKind::progression)
        options = options.withTargetScreenArea (box.getScreenBounds());
    // The menu is asynchronous: the weak reference makes a choice arriving after this object is
    // destroyed do nothing, and id 0 (dismissed) is ignored.
    juce::WeakReference<LibraryMenus> self (this);
    buildMenu (kind, names)
        .showMenuAsync (options,
                        [self, kind, names] (int id)
                        {
                            if (self != nullptr && id != 0)
                                self->onChosen (kind, id, names);
                        });
}

void LibraryMenus::onChosen (LibraryKind kind, int id, const juce::StringArray& userNames)
{
    switch (kind)
    {
    case LibraryKind::sound:
        onSoundChosen (id, userNames);
        break;
    case LibraryKind::progression:
        onProgressionChosen (id, userNames);
        break;
    case LibraryKind::pattern:
        onPatternChosen (id, userNames);
        break;
    case LibraryKind::roll:
        onRollChosen (id, userNames);
        break;
    }
}

// The results ------------------------------------------------------------------------------

void LibraryMenus::onSoundChosen (int id, const juce::StringArray& userNames)
{
    const auto& rows = factorySounds();
    if (id >= 1 && id <= (int)rows.size())
    {
        // The factory sound is applied, then the route badges are refreshed, then the common
        // after-load hooks run.
        processor.applyFactorySound (rows[(std::size_t) (id - 1)]);
        libraryMenus::call (hooks.refreshRouteBadges);
        afterSoundLoad();
    }
    else if (id >= kFirstUserId && id < kFirstUserId + userNames.size())
    {
        loadUserItem (LibraryKind::sound, userNames[id - kFirstUserId]);
    }
    else if (id == kSaveId)
    {
        startSave (LibraryKind::sound);
    }
    else if (id == kDeleteId)
    {
        deleteCurrent (LibraryKind::sound);
    }
}

void LibraryMenus::onProgressionChosen (int id, const juce::StringArray& userNames)
{
    if (id >= 1 && id <= numFactoryProgressions)
    {
        const auto& row = factoryProgressions[(std::size_t) (id - 1)];
        // The new stream replaces the editor's copy and is published before the name is set;
        // setProgressionName then resets the block selection.
        processor.editorStream = makeFactoryProgression (row);
        processor.publishStream();
        setProgressionName (libraryMenus::text (row.name), false);
    }
    else if (id >= kFirstUserId && id < kFirstUserId + userNames.size())
    {
        loadUserItem (LibraryKind::progression, userNames[id - kFirstUserId]);
    }
    else if (id == kSaveId)
    {
        startSave (LibraryKind::progression);
    }
    else if (id == kDeleteId)
    {
        deleteCurrent (LibraryKind::progression);
    }
}

void LibraryMenus::onPatternChosen (int id, const juce::StringArray& userNames)
{
    if (id >= 1 && id <= numFactoryPatterns)
    {
        // Without a working-block hook, a factory pattern choice is dropped and the name stays as
        // it was.
        if (!hooks.workingBlock)
            return;
        const auto& row = factoryPatterns[(std::size_t) (id - 1)];
        // The pattern is written into the working block before the name changes and before the
        // chord edit is applied and read out.
        patternFromRow (row, hooks.workingBlock());
        patternName = libraryMenus::text (row.name);
        patternUser = false;
        libraryMenus::call (hooks.applyChordEdit);
        libraryMenus::call (hooks.refreshChordReadout);
    }
    else if (id >= kFirstUserId && id < kFirstUserId + userNames.size())
    {
        loadUserItem (LibraryKind::pattern, userNames[id - kFirstUserId]);
    }
    else if (id == kSaveId)
    {
        startSave (LibraryKind::pattern);
    }
    else if (id == kDeleteId)
    {
        deleteCurrent (LibraryKind::pattern);
    }
}

void LibraryMenus::onRollChosen (int id, const juce::StringArray& userNames)
{
    if (id >= 1 && id <= numFactoryRolls)
    {
        const auto& row = factoryRolls[(std::size_t) (id - 1)];
        // The last argument is 0 for a factory roll and 1 for a user roll, the same flag
        // setRollMeter passes from named.user.
        processor.setRoll (packRoll (row), libraryMenus::text (row.name), 0);
    }
    else if (id >= kFirstUserId && id < kFirstUserId + userNames.size())
    {
        loadUserItem (LibraryKind::roll, userNames[id - kFirstUserId]);
    }
    else if (id == kSaveId)
    {
        startSave (LibraryKind::roll);
    }
    else if (id == kDeleteId)
    {
        deleteCurrent (LibraryKind::roll);
    }
    else if (id == kEightStepsId || id == kSixStepsId)
    {
        setRollMeter (id == kSixStepsId ? 6 : 8);
    }
    // The caption is refreshed after every roll choice. A save refreshes it again once it
    // completes, since its dialog finishes later.
    libraryMenus::call (hooks.refreshRollCaption);
}

// Loads ------------------------------------------------------------------------------------

void LibraryMenus::loadUserItem (LibraryKind kind, const juce::String& name)
{
    // Items that do not load are ignored: nothing changes and nothing is said.
    const auto item = velmora::loadUserItem (kind, name, dataFolder);
    switch (kind)
    {
    case LibraryKind::sound:
        // The after-load hooks run only when the processor accepted the item.
        if (processor.applySoundItem (item, name))
            afterSoundLoad();
        break;
    case LibraryKind::progression:
    {
        Stream stream;
        // An item that does not parse as a stream returns early, leaving the editor stream and the
        // name untouched.
        if (!streamFromTree (item, stream))
            return;
        processor.editorStream = stream;
        processor.publishStream();
        setProgressionName (name, true);
        break;
    }
    case LibraryKind::pattern:
        // A missing hook or an item that does not apply leaves the pattern name unchanged.
        if (!hooks.workingBlock || !applyPatternItem (item, hooks.workingBlock()))
            return;
        patternName = name;
        patternUser = true;
        afterPatternChange();
        break;
    case LibraryKind::roll:
        // The roll is set only when the item yields one, marked as a user roll.
        if (const auto roll = rollFromItem (item))
            processor.setRoll (*roll, name, 1);
        break;
    }
}

void LibraryMenus::afterSoundLoad()
{
    libraryMenus::call (hooks.showSharedOscA);
    libraryMenus::call (hooks.refreshOperatorPanel);
    libraryMenus::call (hooks.repaint);
}

void LibraryMenus::afterPatternChange()
{
    libraryMenus::call (hooks.applyChordEdit);
    libraryMenus::call (hooks.refreshChordReadout);
}

void LibraryMenus::setProgressionName (const juce::String& name, bool user)
{
    processor.setUiProgression (name, user);
    libraryMenus::call (hooks.clearBlockSelection);
    // The selection is cleared, and the first block is then selected when the new stream has any
    // blocks.
    if (processor.editorStream.count > 0 && hooks.selectBlock)
        hooks.selectBlock (0);
    libraryMenus::call (hooks.repaintStreamLane);
    libraryMenus::call (hooks.repaint);
}

void LibraryMenus::setRollMeter (int steps)
{
    // Any step count other than 6 is treated as 8.
    const std::uint8_t length = steps == 6 ? 6 : 8;
    auto named = processor.currentRoll();
    // The same length changes nothing, so the name gets no change mark.
    if (named.roll.len == length)
        return;
    named.roll.len = length;
    // A trailing "*" marks the roll as changed; it is added only once however many meter changes
    // follow.
    if (!named.name.endsWith ("*"))
        named.name << "*";
    processor.setRoll (named.roll, named.name, named.user ? 1 : 0);
    libraryMenus::call (hooks.refreshRollCaption);
}

juce::String LibraryMenus::rollCaption() const
{
    return rollCaption (processor.currentRoll().name);
}

juce::String LibraryMenus::rollCaption (const juce::String& rollName)
{
    // An empty roll name shows as "Roll".
    return rollName.isEmpty() ? juce::String ("Roll") : rollName;
}

// Save and delete --------------------------------------------------------------------------

void LibraryMenus::startSave (LibraryKind kind)
{
    juce::WeakReference<LibraryMenus> self (this);
    // Each stage (name, then overwrite check, then save) rechecks self, because each dialog can
    // outlive this object. A name that trims to empty cancels the save.
    dialogs.askName ("Save " + libraryMenus::lowerWord (kind),
                     [self, kind] (const juce::String& typed)
                     {
                         const auto name = typed.trim();
                         if (self == nullptr || name.isEmpty())
                             return;
                         self->confirmOverwrite (kind, name,
                                                 [self, kind, name]
                                                 {
                                                     if (self != nullptr)
                                                         self->save (kind, name);
                                                 });
                     });
}

void LibraryMenus::confirmOverwrite (LibraryKind kind, const juce::String& name, std::function<void()> action)
{
    // Compared as stored: "Pad: one/two" would replace "Pad onetwo", and "Pad" would replace
    // "pad", which is removed once the new item is written.
    if (!userItemExists (kind, name, dataFolder))
    {
        // With no stored item of that name, the action runs at once without a dialog.
        action();
        return;
    }
    const juce::String word (libraryKindWord (kind));
    dialogs.askOverwrite ("Overwrite " + word,
                          "A " + word.toLowerCase() + " named \"" + name + "\" already exists.\n" +
                              "Saving will overwrite it. Are you sure?",
                          std::move (action));
}

void LibraryMenus::save (LibraryKind kind, const juce::String& name)
{
    juce::ValueTree item;
    NamedRoll roll;
    switch (kind)
    {
    case LibraryKind::sound:
        item = processor.soundItem();
        break;
    case LibraryKind::progression:
        item = streamToTree (processor.editorStream);
        break;
    case LibraryKind::pattern:
        if (hooks.workingBlock)
            item = patternItemTree (hooks.workingBlock());
        break;
    case LibraryKind::roll:
        // The roll is kept so that after a successful save the same steps are set under the stored
        // name.
        roll = processor.currentRoll();
        item = rollItemTree (roll.roll);
        break;
    }

    // When the write fails, a warning is shown and the current names stay as they were.
    if (!saveUserItem (kind, name, item, dataFolder))
    {
        // The current names stay as they were.
        dialogs.warn ("Save " + libraryMenus::lowerWord (kind),
                      "Could not save the " + libraryMenus::lowerWord (kind) + " \"" + name + "\".");
        return;
    }

    // The item is current under the name it is listed by, so the User submenu ticks it.
    const auto stored = legalItemName (name);
    switch (kind)
    {
    case LibraryKind::sound:
        processor.setUiSound (stored, true);
        libraryMenus::call (hooks.repaint);
        break;
    case LibraryKind::progression:
        processor.setUiProgression (stored, true);
        libraryMenus::call (hooks.repaint);
        break;
    case LibraryKind::pattern:
        patternName = stored;
        patternUser = true;
        libraryMenus::call (hooks.refreshChordReadout);
        break;
    case LibraryKind::roll:
        processor.setRoll (roll.roll, stored, 1);
        libraryMenus::call (hooks.refreshRollCaption);
        break;
    }
}

void LibraryMenus::deleteCurrent (LibraryKind kind)
{
    const auto now = current (kind);
    // Only a named user item can be deleted; anything else returns silently.
    if (!now.user || now.name.isEmpty())
        return;
    // A file already gone (removed by another program or instance) is as good as deleted: the
    // name must still go, or the menu would offer to delete it for ever.
    if (!deleteUserItem (kind, now.name, dataFolder) && userItemFile (kind, now.name, dataFolder).exists())
    {
        dialogs.warn ("Delete " + libraryMenus::lowerWord (kind),
                      "Could not delete the " + libraryMenus::lowerWord (kind) + " \"" + now.name + "\".");
        return;
    }
    // After deletion the kind is left unnamed and marked as not a user item. A roll keeps its
    // steps under "Roll" as a factory roll.
    switch (kind)
    {
    case LibraryKind::sound:
        processor.setUiSound ({}, false);
        libraryMenus::call (hooks.repaint);
        break;
    case LibraryKind::progression:
        processor.setUiProgression ({}, false);
        libraryMenus::call (hooks.repaint);
        break;
    case LibraryKind::pattern:
        patternName = {};
        patternUser = false;
        libraryMenus::call (hooks.refreshChordReadout);
        break;
    case LibraryKind::roll:
    {
        const auto roll = processor.currentRoll();
        processor.setRoll (roll.roll, "Roll", 0);
        break;
    }
    }
}
} // namespace velmora

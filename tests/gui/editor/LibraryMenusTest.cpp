/*
 * Tests the library menus for sounds, progressions, patterns and rolls against a real processor, a
 * scoped data folder and scripted dialogs. The fixture points the view hooks at counters and a
 * local working block, so each test can see which editor refreshes a choice caused. Menus are
 * copied into plain Entry trees by entriesOf, then inspected with idsOf, findId and findText.
 * Choices go through onChosen with the user names as the menu would list them now, the way a click
 * would. saveAs sets the scripted name first, so the name prompt answers it.
 */
#include "gui/editor/LibraryMenus.h"

#include "parameters/FactorySounds.h"
#include "processor/LibraryTables.h"
#include "processor/LibraryTestSupport.h"
#include "processor/ProcessorStateSupport.h"
#include "processor/VelmoraProcessor.h"

#include <gtest/gtest.h>

#include <optional>

namespace libraryMenusTest
{
using velmora::LibraryKind;
using velmora::LibraryMenus;

// Answers the library's questions from a script and records what was asked.
struct ScriptedDialogs : velmora::LibraryDialogs
{
    // Each question is logged before it is answered, so tests can compare the exact sequence of
    // prompts, warnings and choosers in order.
    void askName (const juce::String& title, std::function<void (const juce::String&)> onName) override
    {
        asked.add ("name: " + title);
        // As the real prompt: trimmed, and nothing for an empty name or Cancel.
        if (typedName.has_value() && typedName->trim().isNotEmpty())
            onName (typedName->trim());
    }
    void askOverwrite (const juce::String& title, const juce::String& message, std::function<void()> onConfirm) override
    {
        asked.add ("overwrite: " + title + " | " + message);
        // While overwrite is false the confirmation never runs, so a refused replacement leaves
        // the existing item as it was.
        if (overwrite)
            onConfirm();
    }
    void warn (const juce::String& title, const juce::String& message) override
    {
        asked.add ("warn: " + title + " | " + message);
    }
    void chooseFileToOpen (const juce::String& title, const juce::String& patterns,
                           std::function<void (const juce::File&)> onChosen) override
    {
        asked.add ("choose: " + title + " | " + patterns);
        // Answers at once, so the library's callback has run before chooseFileToOpen returns.
        onChosen (chosenFile);
    }
    void closeFileChooser() override { asked.add ("close chooser"); }

    juce::File chosenFile; // none: Cancel

    std::optional<juce::String> typedName; // none: Cancel
    bool overwrite = false;
    // One line per question, prefixed by its kind ("name:", "overwrite:", "warn:", "choose:"), for
    // whole-log comparisons.
    juce::StringArray asked;
};

// One entry of a menu as the user sees it.
struct Entry
{
    // Stays 0 for items without an id; idsOf leaves such entries out.
    int id = 0;
    juce::String text;
    bool ticked = false;
    bool separator = false;
    bool header = false;
    // Empty for plain items; filled recursively by entriesOf for items that open a submenu.
    std::vector<Entry> submenu;
};

// Walks one level with the framework's iterator and recurses into each submenu, so the result is a
// value copy of the whole tree that can be compared after the menu is gone.
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
    {
        const auto& item = it.getItem();
        Entry entry{item.itemID, item.text, item.isTicked, item.isSeparator, item.isSectionHeader, {}};
        if (item.subMenu != nullptr)
            entry.submenu = entriesOf (*item.subMenu);
        entries.push_back (std::move (entry));
    }
    return entries;
}

// Searches the top level only, so a name inside a submenu is not found here.
const Entry* findText (const std::vector<Entry>& entries, const juce::String& text)
{
    for (const auto& entry : entries)
        if (entry.text == text)
            return &entry;
    return nullptr;
}

// Depth-first, checking an entry before its submenu, so the first match in menu order wins;
// separators are passed over so a search by id never returns one.
const Entry* findId (const std::vector<Entry>& entries, int id)
{
    for (const auto& entry : entries)
    {
        if (entry.id == id && !entry.separator)
            return &entry;
        if (const auto* inside = findId (entry.submenu, id))
            return inside;
    }
    return nullptr;
}

// The ids of every item, submenus included, in order.
std::vector<int> idsOf (const std::vector<Entry>& entries)
{
    std::vector<int> ids;
    for (const auto& entry : entries)
    {
        // An entry with a submenu contributes only its submenu's ids, not its own.
        if (!entry.submenu.empty())
        {
            const auto inner = idsOf (entry.submenu);
            ids.insert (ids.end(), inner.begin(), inner.end());
        }
        else if (entry.id != 0)
        {
            ids.push_back (entry.id);
        }
    }
    return ids;
}

// Inclusive at both ends: range (1, 25) gives 25 ids, and from greater than to gives an empty
// list.
std::vector<int> range (int from, int to)
{
    std::vector<int> ids;
    for (int id = from; id <= to; ++id)
        ids.push_back (id);
    return ids;
}

class LibraryMenusTest : public ::testing::Test
{
protected:
    LibraryMenusTest()
    {
        // Every hook is set before menus is built, so the library can reach all of them from its
        // first call.
        hooks.workingBlock = [this]() -> velmora::Block& { return working; };
        hooks.applyChordEdit = [this] { ++chordEdits; };
        hooks.refreshChordReadout = [this] { ++readouts; };
        hooks.refreshRollCaption = [this] { ++rollCaptions; };
        hooks.clearBlockSelection = [this] { selected = -1; };
        hooks.selectBlock = [this] (int index) { selected = index; };
        hooks.showSharedOscA = [this] { ++oscAResets; };
        menus.emplace (processor, dialogs, hooks, data.root);
        // Clears the undo history after construction, so tests that count undo steps see only
        // their own.
        processor.resetUndo();
    }

    std::vector<Entry> menuOf (LibraryKind kind)
    {
        // Builds the menu from the current user names, which is what a user would see on opening
        // it now.
        return entriesOf (menus->buildMenu (kind, menus->userItems (kind)));
    }

    // Chooses an item of the menu as it would open now.
    void choose (LibraryKind kind, int id) { menus->onChosen (kind, id, menus->userItems (kind)); }
    void chooseUser (LibraryKind kind, const juce::String& name)
    {
        // The ASSERT stops the test if the name is not listed; the id is kFirstUserId plus the
        // name's index, so the second name maps to kFirstUserId + 1.
        const auto names = menus->userItems (kind);
        ASSERT_GE (names.indexOf (name), 0) << name;
        menus->onChosen (kind, LibraryMenus::kFirstUserId + names.indexOf (name), names);
    }
    void saveAs (LibraryKind kind, const juce::String& name)
    {
        dialogs.typedName = name;
        choose (kind, LibraryMenus::kSaveId);
    }

    velmora::test::ScopedDataFolder data;
    VelmoraProcessor processor;
    ScriptedDialogs dialogs;
    velmora::LibraryViewHooks hooks;
    // Optional so it can be built in the constructor body, after the hooks are in place.
    std::optional<LibraryMenus> menus;
    velmora::Block working;
    // selected starts at -1, the same value clearBlockSelection sets.
    int chordEdits = 0, readouts = 0, rollCaptions = 0, oscAResets = 0, selected = -1;
};

TEST_F (LibraryMenusTest, TheMenusHoldTheFactoryItemsAndTheirTail)
{
    const auto sounds = menuOf (LibraryKind::sound);
    int submenus = 0;
    for (const auto& entry : sounds)
        submenus += entry.submenu.empty() ? 0 : 1;
    // With no user sounds saved, the sound menu holds exactly seven category submenus.
    EXPECT_EQ (submenus, 7);
    EXPECT_EQ (sounds[0].text, "PADS");
    EXPECT_EQ (sounds[6].text, "MULTI");
    // Factory sound ids run 1 to 25 without gaps, followed only by the save item.
    auto expected = range (1, 25);
    expected.push_back (LibraryMenus::kSaveId);
    EXPECT_EQ (idsOf (sounds), expected);
    EXPECT_EQ (findId (sounds, 25)->text, "Wire Plucks");
    // No "User" without user items: a separator, then the save item.
    EXPECT_EQ (findText (sounds, "User"), nullptr);
    // The second-to-last entry is the separator that comes before the save item.
    EXPECT_TRUE (sounds[sounds.size() - 2].separator);
    EXPECT_EQ (sounds.back().text, "Save sound as...");

    const auto progressions = menuOf (LibraryKind::progression);
    EXPECT_EQ (progressions.size(), 8u); // six submenus, a separator, the save item
    EXPECT_EQ (progressions[3].text, "STANDARDS (public domain)");
    expected = range (1, 44);
    expected.push_back (LibraryMenus::kSaveId);
    EXPECT_EQ (idsOf (progressions), expected);
    EXPECT_EQ (findId (progressions, 24)->text,
               juce::String::fromUTF8 ("Circle of Fifths (vi7 ii7 V7 Imaj7 IVmaj7 vii\xc3\xb8 III7)"));

    expected = range (1, 25);
    expected.push_back (LibraryMenus::kSaveId);
    EXPECT_EQ (idsOf (menuOf (LibraryKind::pattern)), expected);

    // A new instance plays the first factory roll, ticked, on eight steps.
    const auto rolls = menuOf (LibraryKind::roll);
    // Rolls list factory ids 1 to 15, then save, then the two meter items in that order.
    expected = range (1, 15);
    for (int id : {LibraryMenus::kSaveId, LibraryMenus::kEightStepsId, LibraryMenus::kSixStepsId})
        expected.push_back (id);
    EXPECT_EQ (idsOf (rolls), expected);
    EXPECT_TRUE (findId (rolls, 1)->ticked);
    EXPECT_TRUE (findId (rolls, LibraryMenus::kEightStepsId)->ticked);
    EXPECT_FALSE (findId (rolls, LibraryMenus::kSixStepsId)->ticked);
    ASSERT_NE (findText (rolls, "METER"), nullptr);
    EXPECT_TRUE (findText (rolls, "METER")->header);
}

TEST_F (LibraryMenusTest, AFactoryProgressionIsOneUndoStepAndSelectsItsFirstBlock)
{
    const auto before = processor.editorStream;
    processor.editorStream.loop = 0;
    // Set to a value other than 0, so the later check shows the load selected the first block.
    selected = 3;
    choose (LibraryKind::progression, 1);

    const auto& stream = processor.editorStream;
    ASSERT_EQ (stream.count, 4);
    EXPECT_EQ (stream.loop, 1);
    // Expected chord roots of the first factory progression, one per four-beat block.
    const int roots[] = {0, 7, 9, 5};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (stream.blocks[(std::size_t)i].chord.root, roots[i]);
        EXPECT_EQ (stream.blocks[(std::size_t)i].beats, 4.0f);
        EXPECT_EQ (stream.blocks[(std::size_t)i].cells,
                   velmora::makeFactoryProgression (velmora::factoryProgressions[0]).blocks[0].cells);
    }
    EXPECT_EQ (selected, 0);
    EXPECT_EQ (processor.uiMemory().progName, "Four Chord Pop (I V vi IV)");
    EXPECT_FALSE (processor.uiMemory().progUser);
    EXPECT_TRUE (findId (menuOf (LibraryKind::progression), 1)->ticked);

    // The whole load, including count, loop and every block, must be one undo step.
    ASSERT_EQ (processor.history().undoSteps().size(), 1u);
    processor.undo();
    EXPECT_EQ (processor.editorStream, before);
}

TEST_F (LibraryMenusTest, AFactorySoundIsUndoneByOneUndo)
{
    const auto before = velmora::test::normalisedValues (processor);
    // A committed route change followed by resetUndo leaves the sound load as the only undo step,
    // and undo must also bring back this route.
    processor.modulation.setRoute ("res", 0, 0.4f);
    processor.commitModsEdit();
    processor.resetUndo();
    const auto routes = processor.modulation.writeMods();

    choose (LibraryKind::sound, 17); // "Dub Bender"
    EXPECT_EQ (processor.uiMemory().soundName, "Dub Bender");
    // Loading a sound calls showSharedOscA exactly once.
    EXPECT_EQ (oscAResets, 1);
    EXPECT_TRUE (findId (menuOf (LibraryKind::sound), 17)->ticked);

    ASSERT_EQ (processor.history().undoSteps().size(), 1u);
    processor.undo();
    velmora::test::expectSameValues (processor, before, "after undo");
    EXPECT_TRUE (processor.modulation.writeMods().isEquivalentTo (routes));
}

TEST_F (LibraryMenusTest, SavingAsksForANameAndTicksTheSavedItem)
{
    choose (LibraryKind::sound, 4);
    // The saved name is trimmed and loses ':' and '/': "  Pad: one/two " becomes "Pad onetwo", as
    // the next checks show.
    saveAs (LibraryKind::sound, "  Pad: one/two ");
    // Only the name prompt appears: no item of that name exists yet, so there is no overwrite
    // question.
    EXPECT_EQ (dialogs.asked, juce::StringArray ("name: Save sound"));
    EXPECT_EQ (menus->userItems (LibraryKind::sound), juce::StringArray ("Pad onetwo"));
    EXPECT_EQ (processor.uiMemory().soundName, "Pad onetwo");
    EXPECT_TRUE (processor.uiMemory().soundUser);

    const auto menu = menuOf (LibraryKind::sound);
    const auto* user = findText (menu, "User");
    ASSERT_NE (user, nullptr);
    EXPECT_TRUE (user->ticked);
    ASSERT_EQ (user->submenu.size(), 1u);
    EXPECT_TRUE (user->submenu[0].ticked);
    // No factory sound is ticked while a user sound is current.
    EXPECT_FALSE (findId (menu, 4)->ticked);
    // The delete item is added last while a user sound is current, labelled with its quoted name.
    EXPECT_EQ (menu.back().id, LibraryMenus::kDeleteId);
    EXPECT_EQ (menu.back().text, "Delete \"Pad onetwo\"");

    // Cancel and a blank name write nothing.
    for (const auto& typed : {std::optional<juce::String>(), std::optional<juce::String> ("   ")})
    {
        dialogs.typedName = typed;
        choose (LibraryKind::sound, LibraryMenus::kSaveId);
        EXPECT_EQ (menus->userItems (LibraryKind::sound).size(), 1);
    }
}

TEST_F (LibraryMenusTest, ANameTakenInAnotherCaseAsksBeforeReplacingIt)
{
    // "pad" is saved first, so "Pad" matches it when case is ignored and triggers the overwrite
    // question.
    saveAs (LibraryKind::pattern, "pad");
    dialogs.asked.clear();
    working.stype = velmora::Block::rake;

    dialogs.overwrite = false;
    saveAs (LibraryKind::pattern, "Pad");
    EXPECT_EQ (dialogs.asked,
               juce::StringArray ({"name: Save pattern", "overwrite: Overwrite Pattern | A pattern named \"Pad\" "
                                                         "already exists.\nSaving will overwrite it. Are you sure?"}));
    // A refused overwrite keeps the old spelling in both the list and the current name.
    EXPECT_EQ (menus->userItems (LibraryKind::pattern), juce::StringArray ("pad"));
    EXPECT_EQ (menus->patternName, "pad");

    dialogs.overwrite = true;
    saveAs (LibraryKind::pattern, "Pad");
    // An accepted overwrite replaces the entry with the new spelling, not an extra one.
    EXPECT_EQ (menus->userItems (LibraryKind::pattern), juce::StringArray ("Pad"));
    EXPECT_EQ (menus->patternName, "Pad");
    EXPECT_TRUE (menus->patternUser);
}

TEST_F (LibraryMenusTest, ASaveThatCannotWriteWarnsAndKeepsTheNames)
{
    // Factory roll 3 is "Forward-Reverse", the name that must still be current after the failed
    // save.
    choose (LibraryKind::roll, 3);
    // A plain file where the folder belongs: no one can write below it, not even root.
    data.root.getChildFile ("Rolls").deleteRecursively();
    ASSERT_TRUE (data.root.getChildFile ("Rolls").replaceWithText ("a file where the folder belongs"));
    saveAs (LibraryKind::roll, "Mine");
    // The failure is reported by a warning right after the name prompt, and nothing else is asked.
    EXPECT_EQ (dialogs.asked.joinIntoString ("\n"),
               "name: Save roll\nwarn: Save roll | Could not save the roll \"Mine\".");
    EXPECT_EQ (processor.currentRoll().name, "Forward-Reverse");
    EXPECT_FALSE (processor.currentRoll().user);
}

// The file of the current user item can go behind the menu's back (another program, another
// instance): Delete then still lets go of the name, so the menu stops offering it.
TEST_F (LibraryMenusTest, DeletingACurrentItemWhoseFileIsAlreadyGoneClearsItsName)
{
    // Each case gives the name expected after the delete: empty for three kinds, "Roll" for rolls.
    const struct
    {
        LibraryKind kind;
        const char* name; // the current name afterwards
    } cases[] = {{LibraryKind::sound, ""}, {LibraryKind::progression, ""}, {LibraryKind::pattern, ""}, {LibraryKind::roll, "Roll"}};
    for (const auto& c : cases)
    {
        // Reads the name each kind keeps as current; the trailing return covers an enum value no
        // case handles.
        const auto currentName = [this, &c]
        {
            switch (c.kind)
            {
            case LibraryKind::sound: return processor.uiMemory().soundName;
            case LibraryKind::progression: return processor.uiMemory().progName;
            case LibraryKind::pattern: return menus->patternName;
            case LibraryKind::roll: return processor.currentRoll().name;
            }
            return juce::String();
        };
        saveAs (c.kind, "Gone");
        ASSERT_EQ (currentName(), "Gone");
        ASSERT_NE (findId (menuOf (c.kind), LibraryMenus::kDeleteId), nullptr);
        // Removes the file directly, so the menu still lists the item when Delete is chosen.
        ASSERT_TRUE (velmora::userItemFile (c.kind, "Gone", data.root).deleteFile());

        dialogs.asked.clear();
        choose (c.kind, LibraryMenus::kDeleteId);
        // A file that is already gone gives no warning and no question.
        EXPECT_TRUE (dialogs.asked.isEmpty()) << dialogs.asked.joinIntoString ("\n");
        EXPECT_EQ (currentName(), juce::String (c.name)) << velmora::libraryFolderName (c.kind);
        EXPECT_EQ (findId (menuOf (c.kind), LibraryMenus::kDeleteId), nullptr) << velmora::libraryFolderName (c.kind);
    }
}

// A file that stays where it was is not gone: Delete warns and keeps the name.
TEST_F (LibraryMenusTest, ADeleteThatCannotRemoveTheFileWarnsAndKeepsTheName)
{
    saveAs (LibraryKind::sound, "Kept");
    // A folder under the item's name: no file to remove, yet the item is still there to list.
    const auto file = velmora::userItemFile (LibraryKind::sound, "Kept", data.root);
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());
    dialogs.asked.clear();
    choose (LibraryKind::sound, LibraryMenus::kDeleteId);
    EXPECT_EQ (dialogs.asked.joinIntoString ("\n"), "warn: Delete sound | Could not delete the sound \"Kept\".");
    EXPECT_EQ (processor.uiMemory().soundName, "Kept");
    EXPECT_TRUE (processor.uiMemory().soundUser);
    // Removes the directory so the scoped folder holds only what the library wrote.
    file.deleteRecursively();
}

TEST_F (LibraryMenusTest, TheMeterMarksAChangedRollOnceAndDeletingAUserRollKeepsItsSteps)
{
    choose (LibraryKind::roll, 1);
    // Changing the meter of a factory roll appends '*' to its name and unticks the factory item.
    choose (LibraryKind::roll, LibraryMenus::kSixStepsId);
    EXPECT_EQ (processor.currentRoll().name, "Forward Roll*");
    EXPECT_EQ (processor.currentRoll().roll.len, 6);
    auto rolls = menuOf (LibraryKind::roll);
    EXPECT_FALSE (findId (rolls, 1)->ticked);
    EXPECT_TRUE (findId (rolls, LibraryMenus::kSixStepsId)->ticked);
    choose (LibraryKind::roll, LibraryMenus::kEightStepsId);
    // Going back to eight steps keeps a single '*' instead of adding another.
    EXPECT_EQ (processor.currentRoll().name, "Forward Roll*");
    EXPECT_EQ (menus->rollCaption(), "Forward Roll*");

    choose (LibraryKind::roll, 8); // "Travis Pinch"
    saveAs (LibraryKind::roll, "Mine");
    // Copied here so the reload and the delete below can be compared against these steps.
    const auto saved = processor.currentRoll();
    EXPECT_EQ (saved.name, "Mine");
    EXPECT_TRUE (saved.user);
    choose (LibraryKind::roll, 2);
    chooseUser (LibraryKind::roll, "Mine");
    EXPECT_EQ (processor.currentRoll().roll, saved.roll);

    // Deleting the current user roll renames it "Roll" but keeps its steps playing.
    choose (LibraryKind::roll, LibraryMenus::kDeleteId);
    EXPECT_TRUE (menus->userItems (LibraryKind::roll).isEmpty());
    EXPECT_EQ (processor.currentRoll().name, "Roll");
    EXPECT_FALSE (processor.currentRoll().user);
    EXPECT_EQ (processor.currentRoll().roll, saved.roll);
    // Delete does nothing once no user roll is current.
    rolls = menuOf (LibraryKind::roll);
    EXPECT_EQ (findId (rolls, LibraryMenus::kDeleteId), nullptr);
    // At least one caption refresh reached the rollCaption hook during these changes.
    EXPECT_GT (rollCaptions, 0);
}

TEST_F (LibraryMenusTest, PatternsAndProgressionsComeBackFromTheLibrary)
{
    choose (LibraryKind::pattern, 22); // "Gallop (D DD)"
    velmora::Block gallop;
    // Menu ids start at 1, so item 22 is factoryPatterns[21].
    velmora::patternFromRow (velmora::factoryPatterns[21], gallop);
    EXPECT_EQ (working.cells, gallop.cells);
    EXPECT_EQ (menus->patternName, "Gallop (D DD)");
    // Exactly one chord edit is applied by the pattern load.
    EXPECT_EQ (chordEdits, 1);
    saveAs (LibraryKind::pattern, "Mine");
    choose (LibraryKind::pattern, 1);
    const int readoutsBefore = readouts;
    chooseUser (LibraryKind::pattern, "Mine");
    EXPECT_EQ (working.div, 16);
    EXPECT_EQ (working.spread, 6.0f);
    EXPECT_EQ (menus->patternName, "Mine");
    // Loading a user pattern refreshes the chord readout exactly once.
    EXPECT_EQ (readouts, readoutsBefore + 1);

    choose (LibraryKind::progression, 38); // a waltz
    saveAs (LibraryKind::progression, "Three");
    const auto saved = processor.editorStream;
    choose (LibraryKind::progression, 1);
    selected = 2;
    chooseUser (LibraryKind::progression, "Three");
    EXPECT_EQ (processor.editorStream, saved);
    // Loading a progression selects block 0, replacing the earlier selection of 2.
    EXPECT_EQ (selected, 0);
    EXPECT_EQ (processor.uiMemory().progName, "Three");
    EXPECT_TRUE (processor.uiMemory().progUser);

    // An id past the list captured when the menu opened is ignored, and an item that no longer
    // loads changes nothing. The song is edited first, so that loading any item would show.
    processor.editorStream.count -= 1;
    const auto edited = processor.editorStream;
    ASSERT_NE (edited, saved);
    // The captured list holds one name, so kFirstUserId + 1 is past its end and is ignored.
    menus->onChosen (LibraryKind::progression, LibraryMenus::kFirstUserId + 1, {"Three"});
    EXPECT_EQ (processor.editorStream, edited);
    // Replaces the saved file with a stream that has only a loop attribute, which the next load
    // must reject without touching the song.
    data.write (LibraryKind::progression, "Three.xml", "<STREAM loop=\"1\"/>");
    chooseUser (LibraryKind::progression, "Three");
    EXPECT_EQ (processor.editorStream, edited);

    choose (LibraryKind::progression, LibraryMenus::kDeleteId);
    // Deleting the current user progression clears its name and its user flag.
    EXPECT_TRUE (processor.uiMemory().progName.isEmpty());
    EXPECT_FALSE (processor.uiMemory().progUser);
}
} // namespace libraryMenusTest

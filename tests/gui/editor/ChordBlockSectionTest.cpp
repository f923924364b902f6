/*
 * Tests the chord-block section of the song editor through the SongEditor harness. The tests edit
 * the working block via real controls, then read the published stream to check what reached the
 * primary block and the extra-selected blocks. They also cover the readout refresh that writes
 * every control from the working block, the readoutGuard that makes handlers ignore those writes,
 * the layout of the chord-quality menu, the fallback for colours without a fingering, group id
 * renumbering, and how the editor follows a loaded state. tookPublication is called once before
 * each edit to clear any earlier publication, so the later check sees only that edit's.
 */
#include "gui/editor/SongEditingSupport.h"
#include "processor/ChordColours.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace chordBlockSectionTest
{
using velmora::Block;
using velmora::test::SongEditor;
using velmora::test::voicedBlock;

// An edit made through the section, and what it should carry into an extra-selected block.
struct MergeCase
{
    // Names the case for SCOPED_TRACE.
    const char* name;
    std::function<void (SongEditor&)> edit;
    // Gets the extra's index, a copy of that extra as it was before the edit (to be changed into
    // the expected result), and the working block after the edit.
    std::function<void (int index, Block& expected, const Block& working)> carried;
};

TEST (ChordBlockSection, AnEditReachesThePrimaryBlockAndCarriesOnlyWhatChangedToTheExtras)
{
    // The D of block 2 sits in the D form, which has no add9: it falls back to the E form.
    {
        // voicedBlock takes root, colour and shape in that order; root 2 with colour 2 (add9) in
        // shape 4 must fail to voice, which is the premise of the first case below.
        auto dInDForm = voicedBlock (2, 0, 4);
        dInDForm.chord.colour = 2;
        ASSERT_FALSE (velmora::voiceBlock (dInDForm));
    }

    // Each case edits through a control, and carried lists only the fields the extras should take;
    // every other field of an extra must stay as it was. Menu ids are one-based, so
    // chordQualityChosen(3) sets colour 2 (add9), which block 2 can only take in shape 0.
    const MergeCase cases[] = {
        {"colour re-voices each extra on its own root", [] (SongEditor& s) { s.editor.chordQualityChosen (3); },
         [] (int index, Block& expected, const Block&)
         { expected.chord = voicedBlock (expected.chord.root, 2, index == 2 ? 0 : expected.chord.shape).chord; }},
        {"an edited shape is copied fret for fret", [] (SongEditor& s) { s.editor.chordDiagram.setStringFret (0, 3); },
         [] (int, Block& expected, const Block& working)
         {
             // A fret edit on the diagram marks the working chord custom; extras take its frets
             // and the flag rather than being re-voiced.
             expected.chord.frets = working.chord.frets;
             expected.chord.custom = 1;
         }},
        {"one cell copies all sixteen", [] (SongEditor& s) { s.clickButton ("cell3"); },
         [] (int, Block& expected, const Block& working) { expected.cells = working.cells; }},
        {"strum type", [] (SongEditor& s) { s.clickButton ("strum4"); },
         [] (int, Block& expected, const Block&) { expected.stype = Block::rake; }},
        {"floats compare exactly",
         [] (SongEditor& s)
         {
             // nextafter gives the smallest float above 25, so the change shows only if spreads
             // are compared exactly.
             s.editor.workingBlock.spread = std::nextafter (25.0f, 26.0f);
             // Writing workingBlock directly runs no handler, so applyChordEdit is called to
             // publish and merge.
             s.editor.applyChordEdit();
         },
         [] (int, Block& expected, const Block& working) { expected.spread = working.spread; }},
        {"knobs and beats",
         [] (SongEditor& s)
         {
             // sendNotificationSync runs each control's handler at once, as a user's change would.
             s.editor.blockKnobs[1].setValue (12.0, juce::sendNotificationSync);
             s.editor.blockKnobs[3].setValue (70.0, juce::sendNotificationSync);
             s.editor.beatsBox.setSelectedId (10, juce::sendNotificationSync);
         },
         [] (int, Block& expected, const Block&)
         {
             expected.human = 12.0f;
             // Knob 3 is shown in percent: 70 on the knob is stored as 0.7 in life.
             expected.life = (float) (70.0 * 0.01);
             // Beats box id 10 selects 16 beats.
             expected.beats = 16.0f;
         }},
        {"ring or choke", [] (SongEditor& s) { s.clickButton ("ring"); },
         [] (int, Block& expected, const Block&) { expected.choke = 1; }},
        {"root and group are never carried",
         [] (SongEditor& s)
         {
             // The group is set directly and the root is changed through the diagram menu; carried
             // leaves the extras as they were.
             s.editor.workingBlock.group = 9;
             s.editor.chordDiagram.handleMenuResult (ChordDiagram::rootId, 2); // the D string's E
         },
         [] (int, Block&, const Block& working)
         {
             // Checks that both changes did reach the working block, so unchanged extras show the
             // root and group were held back.
             EXPECT_EQ (working.chord.root, 4);
             EXPECT_EQ (working.group, 9);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SongEditor s;
        // Block 0 becomes primary, with blocks 2 and 4 as extras of the five-block song; blocks 1
        // and 3 are the untouched controls.
        s.select (0, {2, 4});
        ASSERT_EQ (s.editor.selectedBlock, 0);
        ASSERT_EQ (s.lane.multiSelection, (std::vector<int>{2, 4}));
        // Snapshot before the edit, used to compare the untouched blocks and to build the expected
        // extras.
        const auto before = s.stream();
        s.tookPublication();

        c.edit (s);

        EXPECT_TRUE (s.tookPublication());
        EXPECT_EQ (s.stream().count, 5);
        // The primary block is replaced by the whole working block, root and group included.
        EXPECT_EQ (s.stream().blocks[0], s.editor.workingBlock);
        for (const int untouched : {1, 3})
            EXPECT_EQ (s.stream().blocks[(size_t) untouched], before.blocks[(size_t) untouched]) << untouched;
        for (const int extra : {2, 4})
        {
            auto expected = before.blocks[(size_t) extra];
            c.carried (extra, expected, s.editor.workingBlock);
            EXPECT_EQ (s.stream().blocks[(size_t) extra], expected) << "block " << extra;
        }
    }
}

TEST (ChordBlockSection, WithoutASelectionOnlyTheWorkingBlockChanges)
{
    SongEditor s;
    const auto before = s.stream();
    // -1, 5 (one past the last of five blocks) and 40 each count as no selection.
    for (const int stale : {-1, 5, 40})
    {
        SCOPED_TRACE (stale);
        // A selection past the end is what an undo leaves until the timer notices; it is no
        // selection, even with extras listed.
        s.editor.selectedBlock = stale;
        s.lane.multiSelection = {1, 2};
        s.clickButton ("strum0");
        s.editor.chordQualityChosen (9);
        // The true flag is a right click; with the strum and colour changes that makes three kinds
        // of edit.
        s.clickButton ("cell0", true);
        EXPECT_EQ (s.editor.workingBlock.stype, Block::hit);
        // Menu id 9 is colour 8, Minor.
        EXPECT_EQ (s.editor.workingBlock.chord.colour, 8);
        EXPECT_EQ (s.editor.workingBlock.cells[0], Block::rest);
        // With no valid selection, edits change only the working block: nothing is published and
        // the stream stays as it was.
        EXPECT_TRUE (s.stream() == before);
        EXPECT_FALSE (s.tookPublication());
    }
}

TEST (ChordBlockSection, ReadoutShowsTheWorkingBlock)
{
    // The editor of an empty song starts from an automatic C, whose low E is muted.
    SongEditor empty (std::vector<Block>{});
    EXPECT_EQ (empty.open.control<juce::Label> ("chordReadout").getText(), "C    -  C  E  G  C  E");
    // With nothing selected the add button reads plain ADD.
    EXPECT_EQ (empty.editor.addButton.getButtonText(), "ADD");

    SongEditor s;
    auto& editor = s.editor;
    // A default Block is a C major with all six strings sounding, root id 1 and 4 beats.
    editor.workingBlock = Block{};
    editor.refreshChordReadout();
    EXPECT_EQ (editor.chordReadout.getText(), "C    E  C  E  G  C  E");
    EXPECT_EQ (editor.colourBox.getText(), "Major");
    // A colour from the table is drawn in the plain text colour; a custom shape switches it to
    // purpleLight, as checked next.
    EXPECT_EQ (editor.colourBox.findColour (juce::ComboBox::textColourId), velmora::scheme::Palette::text);
    EXPECT_EQ (editor.rootBox.getSelectedId(), 1);
    EXPECT_EQ (editor.beatsBox.getText(), "4");

    // A hand-made shape is named from its notes; "*" when no colour fits them exactly.
    editor.workingBlock.chord.custom = 1;
    editor.refreshChordReadout();
    EXPECT_EQ (editor.colourBox.getText(), "custom (Major)");
    EXPECT_EQ (editor.colourBox.findColour (juce::ComboBox::textColourId), velmora::scheme::Palette::purpleLight);
    editor.workingBlock.chord.frets = {0, 3, 2, 0, 2, 0}; // C E G with a C#
    std::uint8_t exact = 1;
    // recogniseChord sets exact to 0 when no colour matches the notes; it starts at 1 so the
    // assert shows the call cleared it.
    const int best = velmora::recogniseChord (editor.workingBlock.chord, exact);
    ASSERT_EQ (exact, 0);
    editor.refreshChordReadout();
    // The closest match is still named, with "*" after it.
    EXPECT_EQ (editor.colourBox.getText(), juce::String ("custom (") + velmora::chordColours[(size_t) best].name + "*)");
    EXPECT_EQ (editor.chordReadout.getText(), "C*    E  C  E  G  C#  E");

    // Eighth cells: the second half is disabled and faded but keeps its values.
    editor.workingBlock.cells = {1, 2, 3, 0, 1, 2, 3, 0, 2, 3, 1, 0, 0, 0, 0, 0};
    // div 8 leaves only the first eight of the sixteen cells active.
    editor.workingBlock.div = 8;
    editor.refreshChordReadout();
    const juce::String down = juce::String::fromUTF8 ("\xe2\x96\xbc"), up = juce::String::fromUTF8 ("\xe2\x96\xb2");
    const juce::String symbols[] = {juce::String::fromUTF8 ("\xc2\xb7"), down, up, "x"};
    for (size_t i = 0; i < 16; ++i)
    {
        auto& cell = editor.cellButtons[i];
        EXPECT_EQ (cell.getButtonText(), symbols[editor.workingBlock.cells[i]]) << i;
        EXPECT_EQ (cell.isEnabled(), i < 8) << i;
        EXPECT_NEAR (cell.getAlpha(), i < 8 ? 1.0f : 0.35f, 1.0f / 255.0f) << i; // kept in eight bits
    }
    EXPECT_EQ (editor.eighthButton.getButtonText(), "1/8");
    // The eighths button toggles div and relabels itself; all sixteen cells come back enabled with
    // the values they held, e.g. cell 8 is still 2.
    s.clickButton ("eighths");
    EXPECT_EQ (editor.eighthButton.getButtonText(), "1/16");
    EXPECT_TRUE (editor.cellButtons[12].isEnabled());
    EXPECT_EQ (editor.workingBlock.cells[8], 2);

    // A left click steps rest, down, up, mute, rest; a right click always rests.
    for (const int expected : {1, 2, 3, 0})
    {
        s.clickButton ("cell15");
        EXPECT_EQ (editor.workingBlock.cells[15], expected);
    }
    // Cell 9 held 3, so the left click wraps it to 0 and the right click leaves it at rest.
    s.clickButton ("cell9");
    s.clickButton ("cell9", true);
    EXPECT_EQ (editor.workingBlock.cells[9], 0);

    // No length of the list: nothing selected.
    editor.workingBlock.beats = 5.0f;
    editor.refreshChordReadout();
    // In a JUCE ComboBox, id 0 means no item is selected.
    EXPECT_EQ (editor.beatsBox.getSelectedId(), 0);

    // HIT has no spread.
    s.clickButton ("strum0");
    // Knob 0 is the spread, disabled under the hit strum; clicking strum0 ticks its own button and
    // clears strum1.
    EXPECT_FALSE (editor.blockKnobs[0].isEnabled());
    EXPECT_TRUE (editor.strumButtons[0].getToggleState());
    EXPECT_FALSE (editor.strumButtons[1].getToggleState());

    // ADD names what it will add; the root waits while extras are selected.
    s.select (1);
    EXPECT_EQ (editor.addButton.getButtonText(), "ADD COPY");
    EXPECT_TRUE (editor.rootBox.isEnabled());
    s.select (1, {2, 3});
    // The count covers the primary block and both extras.
    EXPECT_EQ (editor.addButton.getButtonText(), "ADD COPY (3)");
    EXPECT_FALSE (editor.rootBox.isEnabled());
    // The disabled root box is faded to 0.4 alpha, checked to within one eight-bit step.
    EXPECT_NEAR (editor.rootBox.getAlpha(), 0.4f, 1.0f / 255.0f);
    // It still shows block 1's root: the id is the root plus one, as a default C shows id 1.
    EXPECT_EQ (editor.rootBox.getSelectedId(), 8);
    EXPECT_EQ (editor.beatsBox.getText(), "2");

    // A pattern's name shows until a block is selected or a cell edited.
    editor.library->patternName = "Folk";
    editor.refreshChordReadout();
    EXPECT_EQ (editor.patternBox.getText(), "Folk");
    // Selecting a block drops the pattern name back to the "choose..." prompt.
    s.select (0);
    EXPECT_EQ (editor.patternBox.getText(), "choose...");
}

TEST (ChordBlockSection, HandlersIgnoreWhatTheReadoutWrites)
{
    SongEditor s;
    auto& editor = s.editor;
    s.select (0);
    s.tookPublication();
    const auto before = editor.workingBlock;

    // While readoutGuard is set, every change below runs its handler, which must return without
    // touching the working block or publishing.
    editor.readoutGuard = true;
    editor.rootBox.setSelectedId (5, juce::sendNotificationSync);
    editor.shapeBox.setSelectedId (1, juce::sendNotificationSync);
    editor.beatsBox.setSelectedId (9, juce::sendNotificationSync);
    for (auto& knob : editor.blockKnobs)
        knob.setValue (17.0, juce::sendNotificationSync);
    editor.readoutGuard = false;
    EXPECT_EQ (editor.workingBlock, before);
    EXPECT_FALSE (s.tookPublication());

    // Refreshing writes every control without running a handler.
    editor.workingBlock = s.stream().blocks[2];
    editor.refreshChordReadout();
    EXPECT_EQ (s.stream().blocks[0], before);
    EXPECT_FALSE (s.tookPublication());
    // The guard is down again after the refresh, so the user edits that follow are handled.
    EXPECT_FALSE (editor.readoutGuard);

    // Out of the guard the root box re-voices the chord on its new root.
    editor.workingBlock = before;
    editor.refreshChordReadout();
    // Root id 3 is root 2; the chord is re-voiced as voicedBlock(2, 0, 5) and published to block
    // 0.
    editor.rootBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (s.stream().blocks[0].chord, voicedBlock (2, 0, 5).chord);
}

// The chord-quality menu as the table of families, vibes and item ids.
struct VibeRow
{
    const char* family;
    const char* vibe;
    // Item ids, which are colour index plus one.
    std::vector<int> ids;
};

TEST (ChordBlockSection, ChordQualityMenuGroupsTheColoursByFamilyAndVibe)
{
    // Ids run from 1 to 35, grouped by vibe; 30, Power (5), sits in its own Power vibe, so SUS /
    // POWER Open lists 28, 29 and 31.
    const VibeRow expected[] = {
        {"MAJOR", "Bright", {1, 2, 3, 4}},   {"MAJOR", "Dreamy", {5, 6, 7, 8}},      {"MINOR", "Plain", {9, 10, 11}},
        {"MINOR", "Dreamy", {12, 13, 14, 15}}, {"MINOR", "Dark", {16, 17, 18}},       {"DOMINANT", "Classic", {19, 20, 21}},
        {"DOMINANT", "Open", {22, 23}},      {"DOMINANT", "Tense", {24, 25, 26, 27}}, {"SUS / POWER", "Open", {28, 29, 31}},
        {"SUS / POWER", "Power", {30}},      {"SYMMETRIC", "Dark", {32, 33}},        {"SYMMETRIC", "Tense", {34, 35}},
    };
    // Indexed by item id minus one, so the list is in colour order.
    const char* names[] = {"Major", "6",   "add9",   "6/9",     "maj7", "maj9",  "maj7#11", "maj13", "Minor",
                           "m6",    "m(add9)", "m7", "m9",      "m11",  "m13",   "mMaj7",   "m7b5",  "m6/9",
                           "7",     "9",   "13",     "7sus4",   "7sus2", "7#9",  "7b9",     "7#5",   "7#11",
                           "sus2",  "sus4", "Power (5)", "sus2sus4", "dim", "dim7", "aug",   "augMaj7"};

    SongEditor s;
    auto& editor = s.editor;
    // A C in the D form: some colours have no fingering there.
    editor.workingBlock = voicedBlock (0, 0, 4);

    std::vector<VibeRow> found;
    std::vector<std::string> familyNames;
    int disabled = 0;
    // The menu nests three deep: family submenus, then vibe submenus, then colour items.
    const auto menu = editor.showChordQualityMenu();
    juce::PopupMenu::MenuItemIterator families (menu);
    while (families.next())
    {
        const auto& family = families.getItem();
        ASSERT_NE (family.subMenu, nullptr);
        juce::PopupMenu::MenuItemIterator vibes (*family.subMenu);
        while (vibes.next())
        {
            const auto& vibe = vibes.getItem();
            ASSERT_NE (vibe.subMenu, nullptr);
            auto& row = found.emplace_back();
            familyNames.push_back (family.text.toStdString() + "/" + vibe.text.toStdString());
            juce::PopupMenu::MenuItemIterator items (*vibe.subMenu);
            while (items.next())
            {
                const auto& item = items.getItem();
                row.ids.push_back (item.itemID);
                EXPECT_EQ (item.text, names[item.itemID - 1]);
                auto probe = editor.workingBlock;
                probe.chord.colour = (std::int8_t) (item.itemID - 1);
                // An item is enabled exactly when voiceBlock finds a fingering for that colour at
                // the working block's root and shape.
                EXPECT_EQ (item.isEnabled, velmora::voiceBlock (probe)) << item.text;
                disabled += item.isEnabled ? 0 : 1;
                // Only the working chord's colour 0, id 1, is ticked.
                EXPECT_EQ (item.isTicked, item.itemID == 1) << item.text;
            }
        }
    }
    ASSERT_EQ (found.size(), std::size (expected));
    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_EQ (familyNames[i], std::string (expected[i].family) + "/" + expected[i].vibe);
        EXPECT_EQ (found[i].ids, expected[i].ids) << familyNames[i];
    }
    // At least one colour has no fingering in the D form, so the enabled check meets both
    // outcomes.
    EXPECT_GT (disabled, 0);

    // A hand-made shape ticks nothing; choosing Minor re-voices it and clears the edited flag.
    editor.workingBlock.chord.custom = 1;
    bool anyTicked = false;
    const auto customMenu = editor.showChordQualityMenu();
    // The true flag walks every nested submenu, so a tick at any depth would be found.
    juce::PopupMenu::MenuItemIterator all (customMenu, true);
    while (all.next())
        anyTicked = anyTicked || all.getItem().isTicked;
    EXPECT_FALSE (anyTicked);
    editor.chordQualityChosen (9);
    // The result equals a fresh voicedBlock of C minor in the D form, with the custom flag clear.
    EXPECT_EQ (editor.workingBlock.chord, voicedBlock (0, 8, 4).chord);
    EXPECT_EQ (editor.colourBox.getText(), "Minor");

    // Nothing for ids outside the table.
    const auto chosen = editor.workingBlock;
    // 0, 36 and -1 lie outside the ids 1..35.
    for (const int id : {0, 36, -1})
        editor.chordQualityChosen (id);
    EXPECT_EQ (editor.workingBlock, chosen);
}

TEST (ChordBlockSection, AColourWithoutAFingeringFallsBackToItsFamilysPlainChord)
{
    SongEditor s;
    auto& editor = s.editor;
    editor.workingBlock = voicedBlock (0, 8, 4); // C minor, D form
    editor.workingBlock.chord.colour = 12;       // m9: no fingering in this form
    auto probe = editor.workingBlock;
    ASSERT_FALSE (velmora::voiceBlock (probe));
    // The unvoiceable m9 becomes colour 8, Minor, at the same root and shape.
    editor.normaliseWorkingChord();
    EXPECT_EQ (editor.workingBlock.chord, voicedBlock (0, 8, 4).chord);
}

TEST (ChordBlockSection, NextFreeGroupIdRenumbersOnlyWhenTheTopIdIsTaken)
{
    {
        SongEditor empty (std::vector<Block>{});
        // With no blocks, the first free group id is 1.
        EXPECT_EQ (empty.editor.nextFreeGroupId(), 1);
    }
    auto song = velmora::test::fiveBlockSong(); // groups 0 0 3 0 3
    // 254 is taken and 255 is still free, so 255 is handed out without renumbering the song.
    song[0].group = 254;
    {
        SongEditor s (song);
        EXPECT_EQ (s.editor.nextFreeGroupId(), 255);
        EXPECT_EQ (s.stream().blocks[0].group, 254);
    }
    song[0].group = 7;
    song[1].group = 255;
    // Groups are now 7 255 3 7 3: the top id 255 is taken.
    song[3].group = 7;
    SongEditor s (song);
    s.select (3);
    EXPECT_EQ (s.editor.nextFreeGroupId(), 4);
    // Renumbered in order of first appearance: 7 becomes 1, 255 becomes 2 and 3 stays 3, so the
    // next free id is 4.
    const int groups[] = {1, 2, 3, 1, 3};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (s.stream().blocks[i].group, groups[i]) << i;
    // The selected block 3's working copy follows its renumbered group.
    EXPECT_EQ (s.editor.workingBlock.group, 1);
}
// A state loaded while the editor is open (a host's preset, the program's "Load a saved state...")
// is followed as an undo is: the selection and the working block come from the loaded song, so the
// next edit changes that song instead of writing the old block over it.
TEST (ChordBlockSection, AnEditAfterAStateLoadChangesOnlyTheLoadedBlock)
{
    const std::vector<Block> loadedSong{voicedBlock (4, 8, 5, 2.0f), voicedBlock (11, 0, 5, 1.0f),
                                        voicedBlock (9, 19, 5, 3.0f)};
    juce::MemoryBlock saved;
    velmora::Roll loadedRoll;
    {
        SongEditor other (loadedSong);
        // The same roll name with other steps: the name alone does not tell the rolls apart.
        loadedRoll = other.processor.currentRoll().roll;
        // The xor flips the two low bits of the first step, so the loaded roll differs from the
        // default one.
        loadedRoll.steps[0] ^= 3;
        other.processor.setRoll (loadedRoll, other.processor.currentRoll().name, 0);
        // The saved state holds the three-block song and the altered roll.
        other.processor.getStateInformation (saved);
    }

    for (const bool fromHostThread : {false, true})
    {
        SCOPED_TRACE (fromHostThread ? "loaded on a host thread" : "loaded on the message thread");
        SongEditor s;
        s.select (1);
        // A first tick lets the editor take in the current song and selection before the load.
        s.editor.timerCallback();
        if (fromHostThread)
        {
            std::thread host ([&] { s.processor.setStateInformation (saved.getData(), (int) saved.getSize()); });
            host.join();
            // A load from another thread reaches the editor through posted messages, which are
            // dispatched here before checking.
            velmora::test::dispatchPendingMessages();
        }
        else
            s.processor.setStateInformation (saved.getData(), (int) saved.getSize());
        ASSERT_EQ (s.stream().count, 3);
        // This tick is where the editor notices the load and reads the selection, working block
        // and roll again.
        s.editor.timerCallback();

        EXPECT_EQ (s.editor.selectedBlock, 1);
        EXPECT_TRUE (s.editor.workingBlock == loadedSong[1]) << "the working block is read again";
        EXPECT_TRUE (s.editor.scruggsView.roll == loadedRoll) << "the roll view shows the loaded roll";
        s.clickButton ("cell5");
        auto expected = loadedSong[1];
        // A left click steps the cell by one, wrapping from 3 to 0.
        expected.cells[5] = (std::uint8_t) ((expected.cells[5] + 1) % 4);
        EXPECT_TRUE (s.stream().blocks[0] == loadedSong[0]);
        EXPECT_TRUE (s.stream().blocks[1] == expected) << "only the edited cell changed";
        EXPECT_TRUE (s.stream().blocks[2] == loadedSong[2]);
    }
}
} // namespace chordBlockSectionTest

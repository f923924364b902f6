#include "gui/editor/SongEditingSupport.h"
#include "processor/Edition.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace streamEditingTest
{
using velmora::Block;
using velmora::Stream;
using velmora::test::SongEditor;
using velmora::test::voicedBlock;

// The song's blocks by their roots, in order.
std::vector<int> rootsOf (const Stream& stream)
{
    std::vector<int> roots;
    for (int i = 0; i < stream.count; ++i)
        roots.push_back (stream.blocks[(size_t) i].chord.root);
    return roots;
}

// A move or delete through the lane's callbacks, and where the selection goes.
struct SelectionCase
{
    bool move;
    int from, to; // delete uses from
    int selected, selectedAfter;
    std::vector<int> rootsAfter; // the song is C G D A F: roots 0 7 2 9 5
};

TEST (StreamEditing, MoveAndDeleteKeepTheSelectionOnItsBlock)
{
    const SelectionCase cases[] = {
        {true, 1, 3, 1, 3, {0, 2, 9, 7, 5}},  // the selected block itself
        {true, 0, 3, 2, 1, {7, 2, 9, 0, 5}},  // another block across it, rightwards
        {true, 4, 1, 2, 3, {0, 5, 7, 2, 9}},  // ... leftwards
        {true, 3, 4, 1, 1, {0, 7, 2, 5, 9}},  // beyond it
        {true, 7, 1, 2, 2, {0, 7, 2, 9, 5}},  // no such block
        {true, 2, 2, 2, 2, {0, 7, 2, 9, 5}},  // onto itself
        {false, 2, 0, 2, -1, {0, 7, 9, 5}},   // the selected block
        {false, 0, 0, 2, 1, {7, 2, 9, 5}},    // one before it
        {false, 3, 0, 2, 2, {0, 7, 2, 5}},    // one after it
        {false, 9, 0, 2, 2, {0, 7, 2, 9, 5}}, // no such block
        {false, -1, 0, 2, 2, {0, 7, 2, 9, 5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << (c.move ? "move " : "delete ") << c.from << " " << c.to << " sel " << c.selected);
        SongEditor s;
        s.select (c.selected, {4});
        s.tookPublication();
        if (c.move)
            s.lane.onMove (c.from, c.to);
        else
            s.lane.onDelete (c.from);
        EXPECT_EQ (rootsOf (s.stream()), c.rootsAfter);
        EXPECT_EQ (s.editor.selectedBlock, c.selectedAfter);
        EXPECT_EQ (s.lane.primarySelection, c.selectedAfter);
        EXPECT_TRUE (s.lane.multiSelection.empty());
        EXPECT_TRUE (s.tookPublication()); // even when nothing moved
        if (c.selectedAfter >= 0)
        {
            EXPECT_EQ (s.stream().blocks[(size_t) c.selectedAfter], s.editor.workingBlock);
        }
    }
}

TEST (StreamEditing, DuplicateAndRingRefuseBlocksThatDoNotExist)
{
    SongEditor s;
    s.select (3);
    s.tookPublication();
    const auto before = s.stream();
    for (const int i : {-1, 5, 64})
    {
        s.lane.onDuplicate (i);
        s.lane.onToggleRing (i);
    }
    EXPECT_TRUE (s.stream() == before);
    EXPECT_FALSE (s.tookPublication());

    // A copy lands after its source, group included; the selection stays on its block.
    s.lane.onDuplicate (2);
    EXPECT_EQ (rootsOf (s.stream()), (std::vector<int>{0, 7, 2, 2, 9, 5}));
    EXPECT_EQ (s.stream().blocks[3].group, 3);
    EXPECT_EQ (s.editor.selectedBlock, 4);
    // Ringing the selected block shows on the RING button.
    s.lane.onToggleRing (4);
    EXPECT_EQ (s.stream().blocks[4].choke, 1);
    EXPECT_EQ (s.editor.workingBlock.choke, 1);
    EXPECT_EQ (s.editor.ringButton.getButtonText(), "CHOKE");
    EXPECT_TRUE (s.tookPublication());
}

// A song of n blocks cycling through the five.
std::vector<Block> songOf (int n)
{
    const auto five = velmora::test::fiveBlockSong();
    std::vector<Block> song;
    for (int i = 0; i < n; ++i)
        song.push_back (five[(size_t) (i % 5)]);
    return song;
}

TEST (StreamEditing, CopiesAreAllOrNothingAtTheSixtyFourBlockLimit)
{
    {
        SongEditor s (songOf (62));
        s.editor.selectBlock (7);
        s.tookPublication();
        const auto before = s.stream();
        s.lane.onCopyBlocks ({2, 3, 4}, 10);
        EXPECT_TRUE (s.stream() == before);
        EXPECT_FALSE (s.tookPublication());
        EXPECT_EQ (s.editor.selectedBlock, 7);
    }
    SongEditor s (songOf (61));
    s.editor.selectBlock (12);
    const auto before = s.stream();
    s.lane.onCopyBlocks ({2, 3, 4}, 10);
    ASSERT_EQ (s.stream().count, 64);
    for (int k = 0; k < 3; ++k)
    {
        auto expected = before.blocks[(size_t) (2 + k)];
        expected.group = s.stream().blocks[(size_t) (10 + k)].group;
        EXPECT_EQ (s.stream().blocks[(size_t) (10 + k)], expected) << k;
    }
    EXPECT_EQ (s.stream().blocks[13], before.blocks[10]);
    EXPECT_EQ (s.stream().blocks[63], before.blocks[60]);
    EXPECT_EQ (s.editor.selectedBlock, 15);
    EXPECT_EQ (s.lane.primarySelection, 15);
    EXPECT_TRUE (s.tookPublication());
}

TEST (StreamEditing, CopiesOfAGroupFormANewGroupOfTheirOwn)
{
    auto song = velmora::test::fiveBlockSong();
    song[3].group = 3; // blocks 2 and 3 in group 3, block 4 alone in group 5
    song[4].group = 5;
    {
        SongEditor s (song);
        s.lane.onCopyBlocks ({2, 3, 4}, 5);
        const auto& b = s.stream().blocks;
        EXPECT_EQ (b[5].group, b[6].group);
        EXPECT_NE (b[5].group, 0);
        EXPECT_NE (b[5].group, 3);
        EXPECT_NE (b[5].group, 5);
        EXPECT_EQ (b[7].group, 0);
        EXPECT_EQ (b[2].group, 3);
        EXPECT_EQ (b[3].group, 3);
        EXPECT_EQ (b[4].group, 5);
    }

    // Two shared groups when the largest id is 254: the second fresh id wraps past 255 to the
    // first id nobody holds, never to 256 (which an eight-bit id would read as 0).
    song[0].group = 1;
    song[1].group = 2;
    song[3].group = 254;
    song[4].group = 254;
    SongEditor s (song);
    s.lane.onCopyBlocks ({2, 3, 4, 2}, 5); // group 3 twice, group 254 twice
    const auto& b = s.stream().blocks;
    std::set<int> fresh{b[5].group, b[6].group};
    EXPECT_EQ (b[5].group, b[8].group);
    EXPECT_EQ (b[6].group, b[7].group);
    EXPECT_EQ (fresh.size(), 2u);
    for (const int id : fresh)
    {
        EXPECT_GE (id, 1);
        for (const int held : {1, 2, 3, 254})
            EXPECT_NE (id, held);
    }
    EXPECT_EQ (fresh, (std::set<int>{4, 255}));
}

TEST (StreamEditing, GroupAndUngroupFollowTheWorkingBlock)
{
    SongEditor s;
    s.select (1);
    s.lane.onGroup ({0, 1, 9, -2});
    EXPECT_EQ (s.stream().blocks[0].group, 4);
    EXPECT_EQ (s.stream().blocks[1].group, 4);
    EXPECT_EQ (s.editor.workingBlock.group, 4);
    EXPECT_EQ (s.stream().blocks[2].group, 3);

    s.select (4);
    s.tookPublication();
    s.lane.onUngroup (3); // block 3 has no group
    EXPECT_FALSE (s.tookPublication());
    s.lane.onUngroup (2);
    EXPECT_EQ (s.stream().blocks[2].group, 0);
    EXPECT_EQ (s.stream().blocks[4].group, 0);
    EXPECT_EQ (s.editor.workingBlock.group, 0);
    EXPECT_EQ (s.stream().blocks[0].group, 4);
    EXPECT_TRUE (s.tookPublication());
}

TEST (StreamEditing, TransposeRevoicesAutomaticShapesAndSlidesEditedOnes)
{
    auto song = velmora::test::fiveBlockSong();
    // Hand-made shapes: a barre at the third fret, one at the first, one that spans the neck.
    for (const int i : {1, 2, 3})
        song[(size_t) i].chord.custom = 1;
    song[1].chord.frets = {-1, 3, 5, 5, 5, 3};
    song[1].chord.root = 0;
    song[2].chord.frets = {-1, 1, 3, 3, 3, 1};
    song[2].chord.root = 10;
    song[3].chord.frets = {0, 17, -1, -1, -1, -1};
    SongEditor s (song);
    s.select (0);
    s.tookPublication();

    s.lane.onTranspose ({0}, 2);
    EXPECT_EQ (s.stream().blocks[0].chord.root, 2);
    EXPECT_EQ (s.stream().blocks[0].chord.frets, voicedBlock (2, 0, 5).chord.frets);
    EXPECT_EQ (s.editor.workingBlock, s.stream().blocks[0]);
    EXPECT_EQ (s.editor.chordReadout.getText().upToFirstOccurrenceOf (" ", false, false), "D");
    EXPECT_TRUE (s.tookPublication());

    s.lane.onTranspose ({1, 2}, 9);
    EXPECT_EQ (s.stream().blocks[1].chord.frets, (std::array<std::int8_t, 6>{-1, 0, 2, 2, 2, 0})); // 3 down
    EXPECT_EQ (s.stream().blocks[1].chord.root, 9);
    EXPECT_EQ (s.stream().blocks[2].chord.frets, (std::array<std::int8_t, 6>{-1, 10, 12, 12, 12, 10})); // 9 up
    EXPECT_EQ (s.stream().blocks[2].chord.root, 7);

    // Only the interval counts, not its sign.
    SongEditor down (song), up (song);
    down.lane.onTranspose ({0, 1, 4}, -1);
    up.lane.onTranspose ({0, 1, 4}, 11);
    EXPECT_TRUE (down.stream() == up.stream());
    EXPECT_EQ (down.stream().blocks[1].chord.frets, (std::array<std::int8_t, 6>{-1, 2, 4, 4, 4, 2}));

    // A shape with no room either way, and indices past the end, change nothing.
    s.tookPublication();
    const auto before = s.stream();
    s.lane.onTranspose ({3, 5, 63}, 2);
    EXPECT_TRUE (s.stream() == before);
    EXPECT_FALSE (s.tookPublication());
}

TEST (StreamEditing, SelectingParksOnlyAStoppedTransportOnTheBlock)
{
    SongEditor s; // lengths 4, 2, 3, ...
    s.processor.locateRequest.store (-1.0);
    s.clickCard (2);
    EXPECT_EQ (s.editor.selectedBlock, 2);
    EXPECT_EQ (s.processor.locateRequest.load(), 6.0);
    EXPECT_FALSE (s.tookPublication());

    s.processor.locateRequest.store (-1.0);
    s.processor.shownRunning.store (true);
    s.clickCard (4);
    EXPECT_EQ (s.editor.selectedBlock, 4);
    EXPECT_EQ (s.processor.locateRequest.load(), -1.0);

    // A click beside the cards clears the selection.
    s.lane.onSelect (-1);
    EXPECT_EQ (s.editor.selectedBlock, -1);
    EXPECT_EQ (s.lane.primarySelection, -1);
}

//==============================================================================
// End to end: what the lane and the section change reaches the audio side and the saved state.

void expectEverywhere (SongEditor& s, const char* what)
{
    SCOPED_TRACE (what);
    ASSERT_TRUE (s.processor.takePendingStream());
    EXPECT_TRUE (s.processor.playingStream() == s.stream());
    EXPECT_TRUE (velmora::test::savedStream (s.processor) == s.stream());
}

TEST (StreamEditing, EditsReachTheAudioSideAndTheSavedState)
{
    SongEditor s;
    const auto original = s.stream();

    // A drag of block 0 past block 2.
    s.lane.layoutBlocks();
    const auto from = s.cardPoint (0);
    const auto to = s.cardPoint (2).translated ((float) s.lane.currentLayout().cards[2].getWidth() * 0.6f, 0.0f);
    const auto left = juce::ModifierKeys::leftButtonModifier;
    s.lane.mouseDown (velmora::test::mouseAt (s.lane, from, left));
    s.lane.mouseDrag (velmora::test::mouseAt (s.lane, to, left, from));
    s.lane.mouseUp (velmora::test::mouseAt (s.lane, to, left, from));
    EXPECT_EQ (rootsOf (s.stream()), (std::vector<int>{7, 2, 0, 9, 5}));
    EXPECT_EQ (s.editor.selectedBlock, 2);
    expectEverywhere (s, "move drag");

    // The working block dropped into the gap after the first card.
    const auto& cards = s.lane.currentLayout().cards;
    const int gapX = (cards[0].getRight() + cards[1].getX()) / 2;
    ASSERT_EQ (s.lane.insertIndexAt (gapX, -1), 1);
    s.lane.itemDropped (StreamLane::SourceDetails ("newblock", nullptr, {gapX, cards[0].getCentreY()}));
    EXPECT_EQ (rootsOf (s.stream()), (std::vector<int>{7, 0, 2, 0, 9, 5}));
    EXPECT_EQ (s.editor.selectedBlock, 1);
    expectEverywhere (s, "newblock drop");

    s.clickButton ("cell5");
    EXPECT_EQ (s.stream().blocks[1].cells[5], (original.blocks[0].cells[5] + 1) % 4);
    expectEverywhere (s, "cell click");

    s.editor.chordQualityChosen (12);
    EXPECT_EQ (s.stream().blocks[1].chord.colour, 11);
    expectEverywhere (s, "colour change");
}

TEST (StreamEditing, AColourChangeOverSelectedBlocksIsOneUndoStep)
{
    SongEditor s;
    const auto before = s.stream();
    s.select (1, {3, 4});
    const auto steps = s.processor.history().undoSteps().size();
    s.editor.chordQualityChosen (19); // 7
    for (const int i : {1, 3, 4})
        EXPECT_EQ (s.stream().blocks[(size_t) i].chord.colour, 18) << i;
    EXPECT_EQ (s.processor.history().undoSteps().size(), steps + 1);

    s.processor.undo();
    EXPECT_TRUE (s.stream() == before);

    // Edits further apart than half a second are steps of their own.
    s.processor.redo();
    s.now += 600.0;
    s.clickButton ("ring");
    EXPECT_EQ (s.processor.history().undoSteps().size(), steps + 2);
}

TEST (StreamEditing, ATransposedBlockPlaysItsNewChord)
{
    if constexpr (! velmora::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition sends the notes";

    // The note-on numbers of the first half beat: the first stroke.
    const auto firstChordNotes = [] (SongEditor& s)
    {
        velmora::test::prepare (s.processor);
        velmora::test::setParameter (s.processor, "sync", 0.0f);
        velmora::test::setParameter (s.processor, "bpm", 120.0f);
        velmora::test::setParameter (s.processor, "play", 1.0f);
        velmora::test::ProcessorDriver driver (s.processor);
        std::multiset<int> notes;
        for (const auto& m : driver.render (12000, [] { return 512; }))
            if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0)
                notes.insert (m.bytes[1]);
        return notes;
    };
    const auto chordPitches = [] (const velmora::Chord& chord)
    {
        std::multiset<int> pitches;
        for (size_t i = 0; i < 6; ++i)
            if (chord.frets[i] >= 0)
                pitches.insert (velmora::openStringPitch[i] + chord.frets[i]);
        return pitches;
    };

    SongEditor plain, transposed;
    transposed.lane.onTranspose ({0}, 2);
    const auto d = transposed.stream().blocks[0].chord;
    ASSERT_EQ (d.root, 2);

    // Every string of the chord, once.
    EXPECT_EQ (firstChordNotes (plain), chordPitches (plain.stream().blocks[0].chord));
    EXPECT_EQ (firstChordNotes (transposed), chordPitches (d));
    EXPECT_NE (chordPitches (d), chordPitches (plain.stream().blocks[0].chord));
}
} // namespace streamEditingTest

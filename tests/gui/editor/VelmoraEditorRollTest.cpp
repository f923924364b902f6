/*
 * Checks the roll view inside the editor: a fresh editor keeps showing the processor's roll, a
 * cell click toggles a finger and marks the roll edited, the meter menu sets the roll's length,
 * and the chord pictured follows the playhead. Clicks are placed through the view's own geometry,
 * so they hit cell centres whatever size the editor laid the view out at.
 */
#include "EditorTestSupport.h"
#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace editorRollTest
{
using velmora::test::OpenEditor;

// Clicks the roll view's cell at the step and row.
void clickCell (ScruggsView& view, int step, int row)
{
    // The geometry comes from the view's current size, so step and row map to real pixel centres.
    const auto geo = view.computeGeometry();
    view.mouseDown (velmora::test::mouseAt (view, {geo.stepCentre (step), geo.rowY (row)}));
}

// Only the frets and the length in beats are set; every other field keeps Block's defaults.
velmora::Block blockWithChord (std::array<std::int8_t, 6> frets, float beats)
{
    velmora::Block block;
    block.chord.frets = frets;
    block.beats = beats;
    return block;
}


// A host that adds an instance and opens its editor restores no state first: the editor's first
// ticks must keep showing the roll the processor plays.
TEST (VelmoraEditorRoll, AFreshEditorKeepsShowingTheProcessorsRollThroughItsTicks)
{
    OpenEditor open;
    const auto played = open.processor->currentRoll();
    ASSERT_EQ (played.name, "Forward Roll");
    const auto caption = open.editor->rollsBox.getText();
    EXPECT_EQ (caption, "Forward Roll");
    for (int tick = 0; tick < 3; ++tick)
    {
        open.editor->timerCallback();
        // The view's roll is compared with the processor's on every tick, so a tick that rebuilt
        // the view from other state would fail here.
        EXPECT_TRUE (open.editor->scruggsView.roll == played.roll) << "tick " << tick;
        EXPECT_EQ (open.editor->rollsBox.getText(), caption) << "tick " << tick;
    }
}

// The third setRoll argument is 1 here and 0 later, and now.user follows it. The first click adds
// the index bit, turns the letter from 'T' to 'P' and adds "*" to the name. The second click
// removes the bit and brings back 'T', but the name keeps its "*".
TEST (VelmoraEditorRoll, ACellClickTogglesTheFingerAndMarksTheRollEdited)
{
    OpenEditor open;
    auto& processor = *open.processor;
    auto& view = open.editor->scruggsView;
    ASSERT_GT (view.getWidth(), 100);
    auto roll = processor.currentRoll();
    roll.roll.steps[0] = velmora::Roll::thumbMiddle;
    roll.roll.fingers[0] = 'T';
    processor.setRoll (roll.roll, "Forward Roll", 1);
    // The caption is refreshed after setRoll, so the later caption check sees what the click
    // changed and not a stale name.
    open.editor->refreshRollCaption();

    // Row 1 is the B string: the index finger.
    clickCell (view, 0, 1);
    auto now = processor.currentRoll();
    EXPECT_EQ (now.roll.steps[0], velmora::Roll::thumbMiddle | velmora::Roll::index);
    EXPECT_EQ (now.roll.fingers[0], 'P');
    EXPECT_EQ (now.name, "Forward Roll*");
    EXPECT_TRUE (now.user);
    EXPECT_EQ (view.roll.steps[0], now.roll.steps[0]); // the view shows what the processor took
    EXPECT_EQ (open.editor->rollsBox.getText(), "Forward Roll*");
    // Only step 0 may change; steps 1 to 7 must match the roll set before the click.
    for (std::size_t j = 1; j < 8; ++j)
        EXPECT_EQ (now.roll.steps[j], roll.roll.steps[j]) << j;

    clickCell (view, 0, 1);
    now = processor.currentRoll();
    EXPECT_EQ (now.roll.steps[0], velmora::Roll::thumbMiddle);
    EXPECT_EQ (now.roll.fingers[0], 'T');
    EXPECT_EQ (now.name, "Forward Roll*");
    EXPECT_TRUE (now.user);

    // A factory roll stays a factory roll; emptying a step leaves a blank letter.
    processor.setRoll (roll.roll, "Forward Roll", 0);
    // Row 2 removes the only finger on step 0, leaving a step value of 0 and a blank letter, and
    // the factory flag is kept.
    clickCell (view, 0, 2);
    now = processor.currentRoll();
    EXPECT_EQ (now.roll.steps[0], 0);
    EXPECT_EQ (now.roll.fingers[0], ' ');
    EXPECT_FALSE (now.user);
}

// The menu starts with a "METER" header and then two choices, and the tick follows roll.len.
// meterChosen(0) leaves the length at 8 and the name without "*", while 2 sets six steps and marks
// the roll edited, and 1 sets eight steps again.
TEST (VelmoraEditorRoll, TheMeterMenuSetsTheLength)
{
    OpenEditor open;
    auto& processor = *open.processor;
    auto menuTicks = [&]
    {
        std::vector<std::pair<juce::String, bool>> items;
        const auto menu = open.editor->buildMeterMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        while (it.next())
            items.emplace_back (it.getItem().text, it.getItem().isTicked);
        return items;
    };
    using Items = std::vector<std::pair<juce::String, bool>>;
    // A factory roll named "Roll" makes the "*" that an edit adds easy to see.
    processor.setRoll (processor.currentRoll().roll, "Roll", 0);
    EXPECT_EQ (menuTicks(), (Items{{"METER", false}, {"4/4  -  eight steps", true}, {"3/4 and 6/8  -  six steps", false}}));

    open.editor->meterChosen (0);
    EXPECT_EQ (processor.currentRoll().roll.len, 8);
    EXPECT_EQ (processor.currentRoll().name, "Roll");
    open.editor->meterChosen (2);
    EXPECT_EQ (processor.currentRoll().roll.len, 6);
    EXPECT_EQ (processor.currentRoll().name, "Roll*");
    EXPECT_EQ (open.editor->scruggsView.stepCount(), 6);
    EXPECT_EQ (menuTicks(), (Items{{"METER", false}, {"4/4  -  eight steps", false}, {"3/4 and 6/8  -  six steps", true}}));
    open.editor->meterChosen (1);
    EXPECT_EQ (processor.currentRoll().roll.len, 8);
}

// Both blocks are 4 beats long, so while running, beats 0 and 3.99 fall in block 0 and beat 5 in
// block 1. Beat 8.5 is past the song and falls back to the working block, as does any beat while
// stopped, or an empty stream while running.
TEST (VelmoraEditorRoll, ThePicturedChordIsTheOneUnderThePlayheadWhilePlaying)
{
    OpenEditor open;
    auto& processor = *open.processor;
    auto& editor = *open.editor;
    processor.editorStream.count = 2;
    processor.editorStream.blocks[0] = blockWithChord ({3, 2, 0, 0, 0, 3}, 4.0f);
    processor.editorStream.blocks[1] = blockWithChord ({-1, 0, 2, 2, 2, 0}, 4.0f);
    editor.workingBlock = blockWithChord ({-1, -1, 0, 2, 3, 2}, 4.0f);
    ASSERT_TRUE (editor.scruggsView.chordSource);

    struct Case
    {
        bool running;
        double beat;
        const velmora::Block* block;
    };
    const Case cases[] = {
        {true, 5.0, &processor.editorStream.blocks[1]}, {true, 0.0, &processor.editorStream.blocks[0]},
        {true, 3.99, &processor.editorStream.blocks[0]}, {true, 8.5, &editor.workingBlock},
        {false, 5.0, &editor.workingBlock},
    };
    for (const auto& c : cases)
    {
        processor.shownRunning = c.running;
        processor.shownLoopBeat = c.beat;
        EXPECT_EQ (editor.scruggsView.chordSource().frets, c.block->chord.frets) << c.running << " " << c.beat;
    }
    processor.shownRunning = true;
    processor.shownLoopBeat = 1.0;
    processor.editorStream.count = 0;
    EXPECT_EQ (editor.scruggsView.chordSource().frets, editor.workingBlock.chord.frets);
}
} // namespace editorRollTest

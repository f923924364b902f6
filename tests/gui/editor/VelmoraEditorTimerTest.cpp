/*
 * Checks what VelmoraEditor::timerCallback and keyPressed do with the processor's state. Covered
 * are the transport buttons and pulse, the clock status line and where it repaints, which controls
 * each sync source takes, the selection after undo, string ages, FM patch loads, the engine
 * screen, the lane and the roll view following the playhead, key shortcuts, header buttons and the
 * learn banner. Each test sets the processor's shown fields or parameters, then calls ticks so the
 * editor reads them on its next timer call.
 */
#include "EditorTestSupport.h"
#include "gui/editor/EditorTransport.h"
#include "gui/editors/ViewTestSupport.h"
#include "gui/look/MidiMonitor.h"
#include "gui/look/Palette.h"
#include "processor/Edition.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <atomic>

using velmora::test::OpenEditor;

namespace editorTimerTest
{
namespace
{
// An open editor on a prepared processor, shown (so that repaints are asked for) but in no window.
struct TimerFixture : ::testing::Test
{
    // This is the time the processor's injected clock reads; songOf moves it forward between
    // edits.
    double nowMs = 0.0;
    OpenEditor open;
    VelmoraProcessor& processor = *open.processor;
    VelmoraEditor& editor = *open.editor;

    void SetUp() override
    {
        // Every edit its own undo step: they are seconds apart.
        processor.setClock ([this] { return nowMs; });
        velmora::test::prepare (processor);
        editor.setVisible (true);
        // Two ticks before each test let the editor read the prepared processor once, so the test
        // starts from a settled display.
        ticks (2);
    }
    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            editor.timerCallback();
    }
    float plain (const char* id) const { return open.plain (id); }
    // A song of n copies of the first block, published (one undo step).
    void songOf (int n)
    {
        nowMs += 10000.0;
        // The song repeats the first existing block, or a default Block when the stream is empty.
        auto block = processor.editorStream.count > 0 ? processor.editorStream.blocks[0] : velmora::Block();
        processor.editorStream.count = 0;
        for (int i = 0; i < n; ++i)
            processor.editorStream.insertBlock (i, block);
        processor.publishStream();
    }
    // Gives a child's bounds in editor coordinates, so they can be compared with repaint regions
    // taken on the editor.
    juce::Rectangle<int> areaOf (juce::Component& c) const { return editor.getLocalArea (&c, c.getLocalBounds()); }
    juce::Rectangle<int> statusArea() const
    {
        // The status area is in layout units. It is scaled by editor.scale, rounded outward to
        // whole pixels and grown by 2, which is the exact region the status line may repaint.
        return (editor.areas.statusArea.toFloat() * editor.scale).getSmallestIntegerContainer().expanded (2);
    }
    juce::KeyPress key (int code, juce::ModifierKeys mods = {}) const { return juce::KeyPress (code, mods, 0); }
};

constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;
constexpr auto shift = juce::ModifierKeys::shiftModifier;
constexpr auto alt = juce::ModifierKeys::altModifier;
} // namespace

// Play and stop set by the host stay set until the processor raises stopPressed. The next tick
// then returns both to 0 and clears the flag.
TEST_F (TimerFixture, PulseReleasesPlayAndStop)
{
    open.hostSets ("play", 1.0f);
    open.hostSets ("stop", 1.0f);
    ticks (1);
    EXPECT_EQ (plain ("play"), 1.0f) << "no pulse, nothing released";
    processor.stopPressed = true;
    ticks (1);
    EXPECT_EQ (plain ("play"), 0.0f);
    EXPECT_EQ (plain ("stop"), 0.0f);
    EXPECT_FALSE (processor.stopPressed.load());
}

// For each clock status, the text must match, and every repaint outside the MIDI monitor must be
// exactly the status area, at most once per tick.
TEST_F (TimerFixture, StatusRepaintsOnlyItsOwnArea)
{
    open.hostSets ("sync", 1.0f);
    ticks (2);
    velmora::test::RepaintCounter spy (editor);
    const auto bounds = statusArea();
    const auto midiMonitor = editor.midiMonitor != nullptr ? areaOf (*editor.midiMonitor) : juce::Rectangle<int>();

    struct Step
    {
        int clock, lost;
        const char* text;
    };
    const Step steps[] = {{0, 0, "CLOCK: pick a port"},
                          {1, 0, "CLOCK: waiting for ticks"},
                          {2, 0, "CLOCK: locking..."},
                          {5, 0, "CLOCK LOST - stopped"},
                          {2, 0, "CLOCK: locking..."}};
    for (const auto& step : steps)
    {
        processor.shownClockStatus = step.clock;
        processor.shownLostTicks = step.lost;
        spy.reset();
        ticks (1);
        EXPECT_EQ (editor.statusText, juce::String (step.text));
        int statusRepaints = 0;
        for (const auto& r : spy.regions())
        {
            if (midiMonitor.contains (r))
                continue;
            EXPECT_EQ (r, bounds) << step.text;
            ++statusRepaints;
        }
        EXPECT_LE (statusRepaints, 1);
    }
    // Locked: the running part, then the lost ticks.
    processor.shownClockStatus = 3;
    processor.shownLostTicks = 2;
    processor.shownBpm = 120.0;
    ticks (1);
    // Once locked, the text shows the tempo to one decimal, then the lost tick count, in the lime
    // colour.
    EXPECT_EQ (editor.statusText, "LOCKED 120.0  (Start plays)  ~2 lost");
    EXPECT_EQ (editor.statusColour, velmora::scheme::Palette::lime);
}

// Sync 0 gives the play button to the user and disables the offset and the port. Sync 1 disables
// play and stop and dims them to 0.45 alpha, and it takes the tempo only once status 3 locks. Sync
// 2 gives the buttons back while shownSource is 1 and takes them and the tempo at source 2.
TEST_F (TimerFixture, ClockOrHostTakesThePlayAndStopButtons)
{
    auto& tempo = open.control ("bpm");
    auto& offset = open.control ("clk_offset");
    auto& clockPort = open.control ("clockPort");
    EXPECT_TRUE (editor.playButton.isEnabled());
    EXPECT_FALSE (offset.isEnabled());
    EXPECT_FALSE (clockPort.isEnabled());

    open.hostSets ("sync", 1.0f);
    ticks (1);
    for (juce::Component* button : {(juce::Component*) &editor.playButton, (juce::Component*) &editor.stopButton})
    {
        EXPECT_FALSE (button->isEnabled());
        EXPECT_NEAR (button->getAlpha(), 0.45f, 0.005f);
    }
    EXPECT_TRUE (tempo.isEnabled()) << "the tempo is the user's until the clock locks";
    EXPECT_TRUE (offset.isEnabled());
    EXPECT_TRUE (clockPort.isEnabled());

    processor.shownClockStatus = 3;
    ticks (1);
    EXPECT_FALSE (tempo.isEnabled());

    // The host drives only while it rolls.
    open.hostSets ("sync", 2.0f);
    processor.shownSource = 1;
    ticks (1);
    EXPECT_TRUE (editor.playButton.isEnabled());
    EXPECT_FLOAT_EQ (editor.stopButton.getAlpha(), 1.0f);
    EXPECT_TRUE (tempo.isEnabled());
    EXPECT_FALSE (offset.isEnabled());
    processor.shownSource = 2;
    ticks (1);
    EXPECT_FALSE (editor.stopButton.isEnabled());
    EXPECT_FALSE (tempo.isEnabled());

    open.hostSets ("sync", 0.0f);
    ticks (1);
    EXPECT_TRUE (editor.playButton.isEnabled());
    EXPECT_FLOAT_EQ (editor.playButton.getAlpha(), 1.0f);
    EXPECT_TRUE (tempo.isEnabled());
    EXPECT_FALSE (clockPort.isEnabled());
}

TEST_F (TimerFixture, SyncFromOutsideLightsExactlyOneButton)
{
    const auto lit = [this]
    {
        // Returns the index of the single lit button, or -1 when none or several are lit.
        int on = 0, which = -1;
        for (int i = 0; i < 3; ++i)
            if (editor.syncButtons[(size_t) i].getToggleState())
                ++on, which = i;
        return on == 1 ? which : -1;
    };
    juce::MemoryBlock clockState;
    open.hostSets ("sync", 1.0f);
    processor.getStateInformation (clockState);
    EXPECT_EQ (lit(), 1);
    // An automated change lights the new button without a tick, but a restored state shows only
    // after one.
    open.hostSets ("sync", 2.0f); // automation
    EXPECT_EQ (lit(), 2);
    processor.undo(); // "sync" is never an undo step
    EXPECT_EQ (lit(), 2);
    processor.setStateInformation (clockState.getData(), (int) clockState.getSize());
    ticks (1);
    EXPECT_EQ (lit(), 1);
}

// An undo that empties the song clears both the selected block and the multi selection. In the
// second part, undoing from 3 blocks to 2 moves the selection from 2 to the last index, 1.
TEST_F (TimerFixture, UndoThatEmptiesTheSongClearsTheSelection)
{
    processor.editorStream.count = 0;
    processor.publishStream();
    processor.resetUndo();
    songOf (3);
    ticks (1);
    editor.selectedBlock = 2;
    editor.streamLane.multiSelection = {0, 1};

    processor.undo();
    ASSERT_EQ (processor.editorStream.count, 0);
    ticks (1);
    EXPECT_EQ (editor.selectedBlock, -1);
    EXPECT_TRUE (editor.streamLane.multiSelection.empty());

    // A song that only shrinks keeps the last block selected.
    processor.redo();
    ticks (1);
    editor.selectedBlock = 2;
    songOf (2);
    songOf (3);
    processor.undo();
    ticks (1);
    EXPECT_EQ (editor.selectedBlock, 1);
}

// Ages are (sampleCounter - lastNoteSample) / rate: (480000 - 460800) / 48000 = 0.4 and (480000 -
// 432000) / 48000 = 1.0. Strings never played read -1. After 0.1 s more, the young string reaches
// 0.5, so one further repaint happens and then none.
TEST_F (TimerFixture, StringAgesAndTheStrumViewsLastRepaint)
{
    const int64_t rate = 48000;
    processor.sampleCounter = 10 * rate;
    processor.lastNoteSample[0] = 10 * rate - rate * 4 / 10; // 0.4 s
    processor.lastNoteSample[3] = 9 * rate;                   // 1 s
    ticks (1);
    velmora::test::RepaintCounter spy (editor.strumView);
    ticks (1);
    EXPECT_NEAR (editor.strumView.stringAges[0], 0.4f, 1e-4f);
    EXPECT_NEAR (editor.strumView.stringAges[3], 1.0f, 1e-4f);
    EXPECT_EQ (editor.strumView.stringAges[1], -1.0f);
    EXPECT_EQ (spy.count(), 1);

    processor.sampleCounter += rate / 10; // the young string passes 0.45 s
    ticks (1);
    EXPECT_EQ (spy.count(), 2) << "one more repaint puts the halo away";
    ticks (5);
    EXPECT_EQ (spy.count(), 2);

    // Before the first prepare there is no rate to divide by.
    processor.shownSampleRate = 0.0;
    // With a sample rate of 0, the ages stay -1 and no repaint is asked for.
    processor.lastNoteSample[0] = processor.sampleCounter.load();
    ticks (1);
    EXPECT_EQ (editor.strumView.stringAges[0], -1.0f);
    EXPECT_EQ (spy.count(), 2);
}

// With an empty bank a patch change loads nothing. With two voices, patch 7 is clamped to voice
// index 1, whose changed byte shows up as dx_algo 21.
TEST_F (TimerFixture, PatchChangeLoadsTheBanksVoiceOnlyWhenThereIsOne)
{
    processor.fmBank.count = 0;
    const int before = processor.fmVoice.changeCount();
    open.hostSets ("dx_patch", 3.0f);
    ticks (1);
    EXPECT_EQ (processor.fmVoice.changeCount(), before) << "an empty bank loads nothing";

    processor.fmBank.count = 2;
    processor.fmBank.voices[1] = processor.fmBank.voices[0];
    processor.fmBank.voices[1][134] = 20; // algorithm 21
    open.hostSets ("dx_patch", 7.0f);     // clamped to the last voice
    ticks (1);
    EXPECT_NE (processor.fmVoice.changeCount(), before);
    EXPECT_EQ (plain ("dx_algo"), 21.0f);
}

// The screen may tick between the algorithm's change and the editor's tick that writes the new
// carriers: its next tick still shows them.
TEST_F (TimerFixture, ANewAlgorithmRelightsTheEngineScreensCarriers)
{
    // The screen ticks once to absorb any pending change before the idle check. In the second part
    // the screen ticks after the algorithm changes but before the editor tick writes the carriers,
    // and its next tick must still repaint.
    auto& screen = *editor.engineScreen;
    // The operator picture, which repaints only on a change; a modulated value would repaint it on
    // every tick anyway.
    processor.modulation.clearRoutes();
    open.hostSets ("engine", 0.0f);
    open.hostSets ("dx_algo", 1.0f);
    ticks (1);
    screen.timerCallback();
    {
        velmora::test::RepaintCounter counter (screen);
        screen.timerCallback();
        ASSERT_EQ (counter.count(), 0) << "the screen is idle";
    }
    open.hostSets ("dx_algo", 32.0f);
    screen.timerCallback();
    ticks (1);
    EXPECT_EQ (screen.carrierMask, 0x3f);
    velmora::test::RepaintCounter counter (screen);
    screen.timerCallback();
    EXPECT_GE (counter.count(), 1);
}

// While running at beat 60 the lane scrolls to keep the playhead in view, and a loop back to beat
// 0 scrolls it to 0. When stopped, a scroll the user set is kept.
TEST_F (TimerFixture, LaneFollowsThePlayheadAndJumpsBackWithTheLoop)
{
    songOf (24);
    editor.streamLane.setSize (900, editor.streamLane.getHeight());
    ticks (1);
    processor.shownRunning = true;
    processor.shownLoopBeat = 60.0;
    ticks (1);
    EXPECT_GT (editor.streamLane.scrollOffset, 0);
    EXPECT_EQ (editor.streamLane.playheadBeat, 60.0);
    EXPECT_TRUE (editor.streamLane.playing);

    processor.shownLoopBeat = 0.0;
    ticks (1);
    EXPECT_EQ (editor.streamLane.scrollOffset, 0);

    // Stopped, the lane is the user's to scroll.
    processor.shownRunning = false;
    editor.streamLane.scrollOffset = 40;
    processor.shownLoopBeat = 60.0;
    ticks (1);
    EXPECT_EQ (editor.streamLane.scrollOffset, 40);
}

TEST_F (TimerFixture, RollViewShowsThePlayingStep)
{
    songOf (2);
    open.hostSets ("scr_on", 1.0f);
    open.hostSets ("scr_rate", 1.0f);
    processor.shownRunning = true;
    processor.shownLoopBeat = 1.0;
    ticks (1);
    auto& roll = editor.scruggsView;
    EXPECT_TRUE (roll.rollOn);
    EXPECT_EQ (roll.rate, 1);
    EXPECT_EQ (roll.playingStep, 4 % roll.stepCount());

    // Repeat ticks at an unchanged step ask for no repaint. Stopping sets the step to -1 and
    // repaints once.
    velmora::test::RepaintCounter spy (roll);
    ticks (3);
    EXPECT_EQ (spy.count(), 0) << "nothing moved";
    processor.shownRunning = false;
    ticks (1);
    EXPECT_EQ (roll.playingStep, -1);
    EXPECT_EQ (spy.count(), 1);
}

// After start up, only the MIDI monitor may repaint on idle ticks. The MIDI edition repaints it on
// every one of the 100 ticks, and the other edition repaints nothing.
TEST_F (TimerFixture, IdleTicksRepaintOnlyWhatAnimates)
{
    ticks (3);
    velmora::test::RepaintCounter spy (editor);
    ticks (100);
    const auto monitor = editor.midiMonitor != nullptr ? areaOf (*editor.midiMonitor) : juce::Rectangle<int>();
    for (const auto& r : spy.regions())
        ASSERT_TRUE (monitor.contains (r)) << r.toString() << " repainted while idle";
    EXPECT_EQ (spy.count(), velmora::isMidiEdition ? 100 : 0);
}

//==============================================================================
TEST_F (TimerFixture, KeysDeleteSelectUndoAndPlay)
{
    // Delete with nothing selected, or with shift held, is not handled. Backspace deletes the
    // multi selection from the highest index down, 5, 3, 2, so no delete shifts the others, and
    // index 9, past the six blocks, is dropped. Ctrl+A then selects every block except the primary
    // one, 1.
    songOf (6);
    std::vector<int> deleted;
    editor.streamLane.onDelete = [&] (int i) { deleted.push_back (i); };

    EXPECT_FALSE (editor.keyPressed (key (juce::KeyPress::deleteKey))) << "nothing selected";
    editor.streamLane.primarySelection = 5;
    editor.streamLane.multiSelection = {2, 3, 5, 9};
    EXPECT_FALSE (editor.keyPressed (key (juce::KeyPress::deleteKey, shift)));
    EXPECT_TRUE (editor.keyPressed (key (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (deleted, (std::vector<int>{5, 3, 2}));

    editor.streamLane.primarySelection = 1;
    EXPECT_TRUE (editor.keyPressed (key ('a', ctrl)));
    EXPECT_EQ (editor.streamLane.multiSelection, (std::vector<int>{0, 2, 3, 4, 5}));

    // Undo and redo, with modifiers matched exactly.
    const auto count = [this] { return processor.editorStream.count; };
    // Ctrl+Alt+Z is not taken. Ctrl+Z undoes, Ctrl+Shift+Z, Ctrl+Y and Ctrl+R redo, and Ctrl+Q is
    // left to others.
    songOf (2);
    EXPECT_FALSE (editor.keyPressed (key ('Z', ctrl | alt)));
    EXPECT_EQ (count(), 2);
    EXPECT_TRUE (editor.keyPressed (key ('z', ctrl)));
    EXPECT_EQ (count(), 6);
    EXPECT_TRUE (editor.keyPressed (key ('Z', ctrl | shift)));
    EXPECT_EQ (count(), 2);
    for (int letter : {'y', 'R'})
    {
        processor.undo();
        EXPECT_TRUE (editor.keyPressed (key (letter, ctrl)));
        EXPECT_EQ (count(), 2);
    }
    EXPECT_FALSE (editor.keyPressed (key ('q', ctrl)));

    // Space plays and pauses, unless the clock drives.
    EXPECT_TRUE (editor.keyPressed (key (juce::KeyPress::spaceKey)));
    // Space toggles play, and once sync 1 is read on a tick it returns false and play stays off.
    EXPECT_EQ (plain ("play"), 1.0f);
    EXPECT_TRUE (editor.keyPressed (key (juce::KeyPress::spaceKey)));
    EXPECT_EQ (plain ("play"), 0.0f);
    open.hostSets ("sync", 1.0f);
    ticks (1);
    EXPECT_FALSE (editor.keyPressed (key (juce::KeyPress::spaceKey)));
    EXPECT_EQ (plain ("play"), 0.0f);
}

//==============================================================================
namespace
{
// A press and a release at the centre, with the release carrying the press position, so buttons
// treat it as a click.
void click (juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (velmora::test::mouseAt (c, centre));
    c.mouseUp (velmora::test::mouseAt (c, centre, {}, centre));
}
} // namespace

// A sync button makes a begin, set, end gesture, clicking the current source makes no calls, and
// sync never adds an undo step. Stop sends only a set; it keeps the lane scroll while running and
// resets it to 0 when stopped.
TEST_F (TimerFixture, HeaderButtonsByMouse)
{
    velmora::test::HostRecorder host;
    processor.addListener (&host);
    const int syncIndex = open.parameter ("sync").getParameterIndex();

    click (editor.syncButtons[1]);
    EXPECT_EQ (plain ("sync"), 1.0f);
    EXPECT_EQ (host.foldedCalls (syncIndex), (std::vector<std::string>{"begin", "set", "end"}));
    host.clear();
    click (editor.syncButtons[1]);
    EXPECT_TRUE (host.foldedCalls (syncIndex).empty()) << "the current source makes no gesture";
    click (editor.syncButtons[0]);
    EXPECT_EQ (plain ("sync"), 0.0f);
    EXPECT_TRUE (processor.history().undoSteps().empty()) << "sync is never undone";

    // STOP: a momentary request without a gesture; it scrolls back only while stopped.
    const int stopIndex = open.parameter ("stop").getParameterIndex();
    editor.streamLane.scrollOffset = 30;
    processor.shownRunning = true;
    host.clear();
    click (editor.stopButton);
    EXPECT_EQ (plain ("stop"), 1.0f);
    EXPECT_EQ (host.foldedCalls (stopIndex), (std::vector<std::string>{"set"}));
    EXPECT_EQ (editor.streamLane.scrollOffset, 30);
    processor.shownRunning = false;
    click (editor.stopButton);
    EXPECT_EQ (editor.streamLane.scrollOffset, 0);

    click (editor.playButton);
    EXPECT_EQ (plain ("play"), 1.0f);

    songOf (9);
    ticks (1);
    // Ticks before the undo and redo clicks let the buttons catch up with the history first.
    click (editor.undoButton);
    EXPECT_NE (processor.editorStream.count, 9);
    ticks (1);
    click (editor.redoButton);
    EXPECT_EQ (processor.editorStream.count, 9);
    processor.removeListener (&host);
}

// The buttons' enabled state is read from the history on ticks: none to start, undo after a song,
// and redo after an undo.
TEST_F (TimerFixture, UndoButtonsFollowTheHistory)
{
    processor.resetUndo();
    ticks (1);
    EXPECT_FALSE (editor.undoButton.isEnabled());
    EXPECT_FALSE (editor.redoButton.isEnabled());
    songOf (2);
    ticks (1);
    EXPECT_TRUE (editor.undoButton.isEnabled());
    processor.undo();
    ticks (1);
    EXPECT_FALSE (editor.undoButton.isEnabled());
    EXPECT_TRUE (editor.redoButton.isEnabled());
}

// A double click on empty header space at (700, 81), or on a sync button, must not change the
// editor's size.
TEST_F (TimerFixture, HeaderDoubleClickElsewhereDoesNothing)
{
    const auto size = editor.getBounds();
    auto& content = editor.content;
    content.mouseDoubleClick (velmora::test::mouseAt (content, {700.0f, 81.0f}));
    auto& child = editor.syncButtons[0];
    const auto onChild = velmora::test::mouseAt (child, {5.0f, 5.0f}).getEventRelativeTo (&content);
    content.mouseDoubleClick (onChild);
    EXPECT_EQ (editor.getBounds(), size);
}

TEST_F (TimerFixture, LearnBannerFollowsTheArmedTarget)
{
    EXPECT_FALSE (editor.learnBanner.isVisible());
    // With this anchor the banner's right edge lands at 946 + 440 = 1386, and its top is 318, 18
    // below the anchor. It shows while learnTarget is 4 and hides at -1.
    editor.learnBannerAnchor = {1380, 300};
    processor.ccMap.learnTarget = 4;
    ticks (1);
    EXPECT_TRUE (editor.learnBanner.isVisible());
    EXPECT_EQ (editor.learnBanner.getBounds(), juce::Rectangle<int> (946, 318, 440, 26));
    processor.ccMap.learnTarget = -1;
    ticks (1);
    EXPECT_FALSE (editor.learnBanner.isVisible());
}
} // namespace editorTimerTest

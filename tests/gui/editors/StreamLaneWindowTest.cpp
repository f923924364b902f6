#include "gui/editors/BlockPreview.h"
#include "gui/editors/StreamLane.h"

#include "StreamLaneTestSupport.h"
#include "support/MessageLoop.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

// Real drags in a real window: the pointer is moved by the X server's test extension (through
// xdotool), so the framework's own drag and drop carries the descriptions. Runs only where a
// display is set; CTest runs it once more under a private Xvfb.
namespace
{
// A window that is a drag container, like the editor: a block preview above a lane of six
// blocks whose cards sit at x 8, 165, 322, 479, 636, 793 (149 wide, the last 151), y 108..192.
struct DragWindow : juce::Component, juce::DragAndDropContainer
{
    DragWindow()
    {
        addAndMakeVisible (preview);
        addAndMakeVisible (lane);
        preview.setBounds (0, 0, 300, 90);
        lane.setBounds (0, 100, 1000, 100);
        preview.block = &working;
        lane.setStream (&stream);
        setBounds (0, 0, 1000, 200);
        setOpaque (true);
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }
    ~DragWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    velmora::Stream stream = velmora::test::evenStream (6);
    velmora::Block working;
    BlockPreview preview;
    StreamLane lane;
};

// Runs xdotool with the arguments while the message loop keeps the window alive; true when
// xdotool finished successfully.
bool xdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command ("xdotool");
    command.addArray (arguments);
    if (! process.start (command, 0))
        return false;
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (process.isRunning() && juce::Time::getMillisecondCounter() < end)
    {
        velmora::test::dispatchPendingMessages();
        juce::Thread::sleep (5);
    }
    return ! process.isRunning() && process.getExitCode() == 0;
}

// Lets the message loop run for a while, until the condition holds.
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
    {
        velmora::test::dispatchPendingMessages();
        juce::Thread::sleep (5);
    }
    return condition();
}

// Presses at the start point, moves in small steps to the end point and releases, holding the
// keys (for example "ctrl") down throughout.
juce::StringArray dragCommand (juce::Point<int> from, juce::Point<int> to, const juce::String& keys)
{
    juce::StringArray a ("mousemove", juce::String (from.x), juce::String (from.y), "sleep", "0.3");
    if (keys.isNotEmpty())
        a.addArray ({"keydown", keys, "sleep", "0.2"});
    a.addArray ({"mousedown", "1", "sleep", "0.2"});
    for (int step = 1; step <= 10; ++step)
    {
        const auto p = from + (to - from) * step / 10;
        a.addArray ({"mousemove", juce::String (p.x), juce::String (p.y), "sleep", "0.05"});
    }
    a.addArray ({"sleep", "0.3", "mouseup", "1", "sleep", "0.2"});
    if (keys.isNotEmpty())
        a.addArray ({"keyup", keys});
    return a;
}
} // namespace

TEST (StreamLaneWindow, RealDragsReachTheLane)
{
    if (! velmora::test::hasDisplay())
        GTEST_SKIP() << "no display";

    velmora::test::ignoreXErrors();
    DragWindow window;
    velmora::test::LaneRecorder recorder (window.lane);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getScreenPosition() == juce::Point<int> (0, 0); }));
    window.lane.setSelectedIndex (2);
    window.lane.multiSelection = {3, 4};

    // Ctrl-drag block 3 of the run 2..4 to the gap before block 1.
    ASSERT_TRUE (xdotool (dragCommand ({540, 150}, {170, 150}, "ctrl")));
    ASSERT_TRUE (pumpUntil ([&] { return ! recorder.calls.empty(); }));
    EXPECT_EQ (recorder.take(), std::vector<std::string>{"copy 2,3,4 @1"});

    // The preview dropped past the last card.
    ASSERT_TRUE (xdotool (dragCommand ({150, 45}, {900, 150}, {})));
    ASSERT_TRUE (pumpUntil ([&] { return ! recorder.calls.empty(); }));
    EXPECT_EQ (recorder.take(), std::vector<std::string>{"insertNew 6"});
}

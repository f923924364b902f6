#include "gui/editor/EditorTestSupport.h"
#include "gui/editor/NerdWindow.h"
#include "gui/look/ColourScheme.h"
#include "support/MessageLoop.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

// The NERD window and the editor's teardown in real windows. They run only where a display is
// set; CTest runs them under a private Xvfb.
namespace nerdwindow_test
{
using velmora::test::dispatchMessagesUntil;
using velmora::test::dispatchPendingMessages;

// The editor as a host shows it: in a window of its own.
struct HostedEditor
{
    velmora::test::OpenEditor open;
    juce::DocumentWindow host{"host", juce::Colours::black, 0};

    HostedEditor()
    {
        host.setUsingNativeTitleBar (true);
        host.setContentNonOwned (open.editor.get(), true);
        host.setTopLeftPosition (40, 40);
        host.setVisible (true);
        dispatchMessagesUntil ([this] { return open.editor->isShowing(); }, 5000);
    }
    ~HostedEditor() { host.clearContentComponent(); }

    juce::DocumentWindow* nerd() const { return open.editor->nerdWindow.get(); }
    juce::Rectangle<int> nerdPlace() const
    {
        const auto& p = open.editor->nerdPlacement;
        return {p.x, p.y, p.width, p.height};
    }
};

int windowsOnDesktop()
{
    return juce::Desktop::getInstance().getNumComponents();
}
} // namespace nerdwindow_test

using namespace nerdwindow_test;

TEST (NerdWindowOnScreen, ReopensWhereItWasAndFollowsTheEngine)
{
    if (!velmora::test::hasDisplay())
        GTEST_SKIP() << "no display";
    velmora::test::ignoreXErrors();
    HostedEditor hosted;
    auto& editor = *hosted.open.editor;
    ASSERT_TRUE (editor.isShowing());

    editor.nerdButton.triggerClick();
    dispatchPendingMessages();
    ASSERT_NE (hosted.nerd(), nullptr);
    EXPECT_TRUE (editor.nerdButton.getToggleState());
    EXPECT_EQ (hosted.nerd()->getName(), "NERD  -  every control  -  SUPER");
    const auto first = firstNerdPlacement (editor.getScreenBounds());
    EXPECT_EQ (hosted.nerd()->getContentComponent(), editor.nerdHost.get());
    EXPECT_EQ (editor.nerdHost->getWidth(), first.getWidth());
    EXPECT_EQ (editor.nerdHost->getHeight(), first.getHeight());
    EXPECT_EQ (hosted.nerdPlace().getWidth(), first.getWidth());

    // Moved and sized, it is remembered; minimising changes nothing.
    hosted.nerd()->setTopLeftPosition (300, 200);
    hosted.nerd()->setContentComponentSize (600, 678);
    dispatchPendingMessages();
    const auto remembered = hosted.nerdPlace();
    EXPECT_EQ (remembered, juce::Rectangle<int> (300, 200, 600, 678));
    hosted.nerd()->setMinimised (true);
    dispatchMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (hosted.nerdPlace(), remembered);
    hosted.nerd()->setMinimised (false);

    // The title follows the engine while the window is open.
    hosted.open.hostSets ("engine", 0.0f);
    EXPECT_EQ (hosted.nerd()->getName(), "NERD  -  every control  -  FM");

    // The close button closes it and the NERD button follows; reopening returns to the same place.
    hosted.nerd()->closeButtonPressed();
    EXPECT_EQ (hosted.nerd(), nullptr);
    EXPECT_FALSE (editor.nerdButton.getToggleState());
    editor.nerdButton.triggerClick();
    dispatchPendingMessages();
    ASSERT_NE (hosted.nerd(), nullptr);
    EXPECT_EQ (hosted.nerd()->getPosition(), juce::Point<int> (300, 200));
    EXPECT_EQ (editor.nerdHost->getBounds().getWidth(), 600);
    EXPECT_EQ (editor.nerdHost->getBounds().getHeight(), 678);
    EXPECT_EQ (hosted.nerd()->getName(), "NERD  -  every control  -  FM");

    // The NERD button closes it too.
    editor.nerdButton.triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (hosted.nerd(), nullptr);
    EXPECT_FALSE (editor.nerdButton.getToggleState());
}

// Closing the editor with its NERD window and a parameter menu open, a hundred times: nothing is
// left on the desktop, and nothing calls into an editor that is gone (the sanitizer build would
// report it).
TEST (NerdWindowOnScreen, EditorTeardownLeavesNothingBehind)
{
    if (!velmora::test::hasDisplay())
        GTEST_SKIP() << "no display";
    velmora::test::ignoreXErrors();
    const int before = windowsOnDesktop();
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        auto hosted = std::make_unique<HostedEditor>();
        auto& editor = *hosted->open.editor;
        auto& processor = *hosted->open.processor;
        editor.openNerdWindow();
        // The host, the NERD window and the menu. The framework closes an open menu when no window
        // of the process seems to hold the X focus, which without a window manager can happen
        // while the focus passes to a window just shown: the teardown needs the menu open, so a
        // menu that closed itself is opened again.
        const auto allShown = [&] { return windowsOnDesktop() == before + 3; };
        for (int attempt = 0; attempt < 3 && ! allShown(); ++attempt)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            editor.showParameterMenu ("cutoff");
            dispatchPendingMessages();
            dispatchMessagesUntil (allShown, 2000);
        }
        ASSERT_TRUE (allShown()) << cycle << " windows " << windowsOnDesktop() << " before " << before
                                 << " foreground " << juce::Process::isForegroundProcess();

        processor.editorBeingDeleted (&editor);
        hosted->host.clearContentComponent();
        hosted->open.editor.reset();
        EXPECT_FALSE (processor.onFillOptionsMenu);
        // A scheme change and the menu's own end reach nobody.
        velmora::scheme::saveScheme (cycle % 2 == 0 ? 1 : 0, juce::File());
        const bool gone = dispatchMessagesUntil ([&] { return windowsOnDesktop() == before + 1; }, 5000);
        ASSERT_TRUE (gone) << cycle << " windows " << windowsOnDesktop() << " before " << before;
        hosted.reset();
        dispatchMessagesUntil ([&] { return windowsOnDesktop() == before; }, 5000);
        ASSERT_EQ (windowsOnDesktop(), before) << cycle;
    }
    velmora::scheme::applyScheme (0);
}

// A name prompt still open when its editor closes goes with the editor: it wears the editor's
// look-and-feel, which goes too, and its answer has no editor left to reach.
TEST (NerdWindowOnScreen, ClosingTheEditorClosesItsNamePrompt)
{
    if (!velmora::test::hasDisplay())
        GTEST_SKIP() << "no display";
    velmora::test::ignoreXErrors();
    for (const auto kind : {velmora::LibraryKind::sound, velmora::LibraryKind::roll})
    {
        auto hosted = std::make_unique<HostedEditor>();
        auto& editor = *hosted->open.editor;
        auto& processor = *hosted->open.processor;
        editor.library->onChosen (kind, velmora::LibraryMenus::kSaveId, {});
        juce::Component::SafePointer<juce::AlertWindow> prompt (velmora::test::shownAlertWindow());
        ASSERT_NE (prompt, nullptr);
        prompt->getTextEditor ("name")->setText ("Left behind", false);

        processor.editorBeingDeleted (&editor);
        hosted->host.clearContentComponent();
        hosted->open.editor.reset();
        EXPECT_TRUE (dispatchMessagesUntil ([&] { return prompt == nullptr; }, 2000)) << "the prompt stays open";
        // Had it stayed, its Save would have nothing to save for.
        if (prompt != nullptr)
            velmora::test::closesWith (*prompt, "Save");
        hosted.reset();
        dispatchPendingMessages();
    }
}

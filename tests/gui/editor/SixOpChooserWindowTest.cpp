#include "EditorTestSupport.h"
#include "SixOpSysexSupport.h"
#include "support/MessageLoop.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

namespace sixOpChooserWindow
{
using namespace velmora::test;

juce::FileChooserDialogBox* shownChooser()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (box->isShowing())
                return box;
    return nullptr;
}

juce::Button* buttonIn (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = buttonIn (*child, text))
            return found;
    }
    return nullptr;
}

bool anyAlertShowing()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)); w != nullptr && w->isShowing())
            return true;
    return false;
}

// "LOAD .SYX" opens the real chooser (the framework's own where the desktop has no zenity or
// kdialog); a cancel changes nothing and says nothing. Runs where a display is set, and under
// CTest's private Xvfb.
TEST (SixOpChooserWindow, TheRealChooserOpensAndACancelChangesNothing)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display";
    ignoreXErrors();
    OpenEditor open;
    const FmSnapshot before (*open.processor);

    open.editor->loadSyxButton.triggerClick();
    juce::FileChooserDialogBox* box = nullptr;
    ASSERT_TRUE (dispatchMessagesUntil ([&] { return (box = shownChooser()) != nullptr; }, 5000));
    EXPECT_EQ (box->getName(), velmora::kSixOpChooserTitle);

    auto* cancel = buttonIn (*box, "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    EXPECT_TRUE (dispatchMessagesUntil ([] { return shownChooser() == nullptr; }, 5000));
    dispatchMessagesUntil ([] { return anyAlertShowing(); }, 300);
    EXPECT_FALSE (anyAlertShowing());
    before.expectUnchanged (*open.processor, "cancelled", false);

    // Opened again and left open, the chooser goes with the editor and never answers.
    open.editor->loadSyxButton.triggerClick();
    ASSERT_TRUE (dispatchMessagesUntil ([] { return shownChooser() != nullptr; }, 5000));
    open.processor->editorBeingDeleted (open.editor.get());
    open.editor.reset();
    EXPECT_TRUE (dispatchMessagesUntil ([] { return shownChooser() == nullptr; }, 5000));
    dispatchPendingMessages();
    before.expectUnchanged (*open.processor, "closed with the editor", false);
}
} // namespace sixOpChooserWindow

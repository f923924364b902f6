/*
 * Tests the alert-based library dialogs against a real on-screen owner. Each test opens a prompt
 * through AlertLibraryDialogs, finds the alert window it showed, types into it or presses one of
 * its buttons, and counts the callbacks that fire. The fixture skips when there is no display, and
 * it makes the owner a visible desktop component before any prompt opens.
 */
#include "gui/editors/LibraryDialogs.h"

#include "support/XDisplay.h"

#include <gtest/gtest.h>

namespace libraryDialogsTest
{
// The real name prompt in a real window: runs where a display is set, and under CTest's private
// Xvfb.
class LibraryDialogsWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!velmora::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        // This runs only after the display check, so it is never reached on a machine without a
        // display.
        velmora::test::ignoreXErrors();
        owner.setSize (300, 200);
        // The owner is put on the desktop and shown before any test opens a prompt against it.
        owner.addToDesktop (0);
        owner.setVisible (true);
    }

    juce::Component owner;
};

TEST_F (LibraryDialogsWindow, TheNamePromptGivesTheTypedNameTrimmedAndCancelGivesNothing)
{
    velmora::AlertLibraryDialogs dialogs (owner);
    juce::StringArray names;
    const auto record = [&] (const juce::String& name) { names.add (name); };

    struct Case
    {
        const char* typed;
        const char* button;
    };
    // The three cases are padded text saved, text cancelled, and text made only of spaces saved.
    for (const auto& c : {Case{"  My Pad ", "Save"}, Case{"Other", "Cancel"}, Case{"   ", "Save"}})
    {
        dialogs.askName ("Save sound", record);
        auto* window = velmora::test::shownAlertWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Save sound");
        auto* editor = window->getTextEditor ("name");
        ASSERT_NE (editor, nullptr);
        editor->setText (c.typed, false);
        EXPECT_TRUE (velmora::test::closesWith (*window, c.button));
    }
    // Cancel answers nothing, and the blank name saved gives no answer either, so only the first
    // case reaches the callback, trimmed of its spaces.
    EXPECT_EQ (names, juce::StringArray ("My Pad"));
}

// The dialogs go with their owner: a prompt still open closes with them and never answers.
TEST_F (LibraryDialogsWindow, ANamePromptClosesWithItsDialogsAndNeverAnswers)
{
    auto dialogs = std::make_unique<velmora::AlertLibraryDialogs> (owner);
    int answers = 0;
    dialogs->askName ("Save sound", [&] (const juce::String&) { ++answers; });
    // A SafePointer turns null when its window is deleted, which is how the test sees the prompt
    // close along with its dialogs.
    juce::Component::SafePointer<juce::AlertWindow> prompt (velmora::test::shownAlertWindow());
    ASSERT_NE (prompt, nullptr);
    prompt->getTextEditor ("name")->setText ("Pad", false);
    dialogs.reset();
    EXPECT_EQ (prompt, nullptr);
    // Pending messages are delivered first, so an answer posted for later would already have been
    // counted.
    velmora::test::dispatchPendingMessages();
    EXPECT_EQ (answers, 0);
}

TEST_F (LibraryDialogsWindow, TheOverwriteQuestionGoesOnOnlyWhenTheUserAgrees)
{
    velmora::AlertLibraryDialogs dialogs (owner);
    int confirmed = 0;
    // Cancel comes first and Overwrite second, so only the second round may run the callback.
    for (const auto* answer : {"Cancel", "Overwrite"})
    {
        dialogs.askOverwrite ("Overwrite Sound", "A sound named \"Pad\" already exists.", [&] { ++confirmed; });
        auto* window = velmora::test::shownAlertWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Overwrite Sound");
        EXPECT_TRUE (velmora::test::closesWith (*window, answer));
    }
    EXPECT_EQ (confirmed, 1);
}
} // namespace libraryDialogsTest

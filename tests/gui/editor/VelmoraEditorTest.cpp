#include "gui/editor/VelmoraEditor.h"
#include "gui/look/ColourScheme.h"
#include "gui/look/Palette.h"
#include "processor/VelmoraProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace velmora::scheme;

namespace
{
// Each test gets a home folder of its own, so the two editions' copies of these tests, which may
// run at the same time, never share a scheme file.
struct VelmoraEditorSchemeTest : ::testing::Test
{
    juce::TemporaryFile home;
    juce::String previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    juce::String previousConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    juce::File file;

    void SetUp() override
    {
        ASSERT_TRUE (home.getFile().createDirectory());
        ::setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        file = schemeFilePath();
        ASSERT_TRUE (file.isAChildOf (home.getFile()));
    }
    void TearDown() override
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        if (previousConfig.isNotEmpty())
            ::setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
        home.getFile().deleteRecursively();
        applyScheme (0);
    }

    static juce::Colour pixel (juce::Component& c, int x, int y)
    {
        return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (x, y);
    }
};
} // namespace

TEST_F (VelmoraEditorSchemeTest, OpensInTheStoredSchemeAndFollowsLaterChanges)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("4"));
    applyScheme (0);

    VelmoraProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (currentIndex, 4);
    EXPECT_EQ (editor->findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xffe8e6e1u);
    EXPECT_EQ (pixel (*editor, 3, editor->getHeight() - 3).getARGB(), 0xffe8e6e1u);

    // The product name is drawn in the scheme's text colour near the top.
    const auto top = editor->createComponentSnapshot ({0, 0, editor->getWidth(), 80});
    bool textDrawn = false;
    for (int x = 0; x < top.getWidth() && !textDrawn; ++x)
        for (int y = 0; y < top.getHeight() && !textDrawn; ++y)
            textDrawn = top.getPixelAt (x, y) == Palette::text;
    EXPECT_TRUE (textDrawn);

    // A change made elsewhere (another window, another instance) reaches the open editor.
    const juce::TemporaryFile elsewhere;
    saveScheme (2, elsewhere.getFile());
    EXPECT_EQ (editor->findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff0a0d13u);
    EXPECT_EQ (pixel (*editor, 3, editor->getHeight() - 3).getARGB(), 0xff0a0d13u);

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    // With the editor gone nobody holds the hub any more.
    EXPECT_TRUE (HubHolder::instance().hub.expired());
}

TEST_F (VelmoraEditorSchemeTest, EveryOpenEditorFollowsOneChange)
{
    VelmoraProcessor first, second;
    std::unique_ptr<juce::AudioProcessorEditor> a (first.createEditorIfNeeded()), b (second.createEditorIfNeeded());
    EXPECT_EQ (currentIndex, 0);
    // The window colour shows below the sections.
    EXPECT_EQ (pixel (*a, 3, a->getHeight() - 3).getARGB(), 0xff0b0c0eu);

    saveScheme (5);
    EXPECT_EQ (file.loadFileAsString(), "5");
    for (auto* editor : {a.get(), b.get()})
    {
        EXPECT_EQ (editor->findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xffd9c9a3u);
        EXPECT_EQ (pixel (*editor, 3, editor->getHeight() - 3).getARGB(), 0xffd9c9a3u);
    }
    first.editorBeingDeleted (a.get());
    second.editorBeingDeleted (b.get());
}

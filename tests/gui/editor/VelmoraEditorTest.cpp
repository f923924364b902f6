#include "gui/editor/VelmoraEditor.h"
#include "gui/look/ColourScheme.h"
#include "gui/look/Palette.h"
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"
#include "support/BuildTreePaths.h"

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

    static std::unique_ptr<VelmoraEditor> openInSchemeZero (VelmoraProcessor& processor)
    {
        applyScheme (0);
        return std::unique_ptr<VelmoraEditor> (dynamic_cast<VelmoraEditor*> (processor.createEditorIfNeeded()));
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

// A colour a control was given from the palette moves to the same slot of the next scheme; where
// two slots share the old value the kind of colour decides.
TEST_F (VelmoraEditorSchemeTest, ExplicitColoursMoveToTheirSlotOfTheNewScheme)
{
    VelmoraProcessor processor;
    const auto editor = openInSchemeZero (processor);
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (Palette::lime, Palette::screenText);
    ASSERT_EQ (Palette::purpleLight, Palette::headerPurpleLight);

    juce::Slider readout;
    juce::Label limeLabel, purpleLabel;
    juce::TextButton button;
    readout.setColour (juce::Slider::textBoxTextColourId, Palette::lime);
    limeLabel.setColour (juce::Label::textColourId, Palette::screenText);
    button.setColour (juce::TextButton::buttonOnColourId, Palette::purpleLight);
    purpleLabel.setColour (juce::Label::textColourId, Palette::headerPurpleLight);
    for (juce::Component* c : std::initializer_list<juce::Component*>{&readout, &limeLabel, &button, &purpleLabel})
        editor->content.addChildComponent (c);

    const auto colourOf = [] (juce::Component& c, int id) { return c.findColour (id); };
    const auto ownCaption = colourOf (editor->blockCaptions[0], juce::Label::textColourId);
    ASSERT_EQ (ownCaption, Palette::textDim);
    const juce::TemporaryFile elsewhere;
    // Two changes in a row: each maps from the scheme before it.
    for (int scheme : {2, 5})
    {
        saveScheme (scheme, elsewhere.getFile());
        EXPECT_EQ (colourOf (editor->blockCaptions[0], juce::Label::textColourId), Palette::textDim) << scheme;
        EXPECT_EQ (colourOf (readout, juce::Slider::textBoxTextColourId), Palette::screenText) << scheme;
        EXPECT_EQ (colourOf (limeLabel, juce::Label::textColourId), Palette::lime) << scheme;
        EXPECT_EQ (colourOf (button, juce::TextButton::buttonOnColourId), Palette::headerPurpleLight) << scheme;
        EXPECT_EQ (colourOf (purpleLabel, juce::Label::textColourId), Palette::purpleLight) << scheme;
        // A colour that is no palette value stays.
        EXPECT_EQ (colourOf (editor->learnBanner, juce::TextButton::buttonColourId).getARGB(), 0xff3a2a00u);
        // The NERD panel is recoloured while its window is closed.
        ASSERT_EQ (editor->nerdWindow, nullptr);
        EXPECT_EQ (colourOf (editor->stringsLabel, juce::Label::textColourId), Palette::olive) << scheme;
        EXPECT_EQ (colourOf (*editor->findCaption ("mi_model_s1"), juce::Label::textColourId), Palette::textDim) << scheme;
    }
    // Scheme 2 shares the tie values too; scheme 5 tells them apart, so the last step shows the kind decided.
    EXPECT_NE (Palette::lime, Palette::screenText);
    EXPECT_NE (Palette::purpleLight, Palette::headerPurpleLight);
    std::array<int, kPaletteSlots> now{};
    EXPECT_EQ (editor->paletteSnapshot, currentPalette (now));

    for (juce::Component* c : std::initializer_list<juce::Component*>{&readout, &limeLabel, &button, &purpleLabel})
        editor->content.removeChildComponent (c);
    processor.editorBeingDeleted (editor.get());
}

// The editor and the NERD panel in every scheme, kept for people to look at.
TEST_F (VelmoraEditorSchemeTest, PicturesOfEveryScheme)
{
    VelmoraProcessor processor;
    const auto editor = openInSchemeZero (processor);
    ASSERT_NE (editor, nullptr);
    editor->setSize (1390, juce::roundToInt (1390.0 * editor->getHeight() / editor->getWidth()));
    editor->nerdHost->setSize (590, 667);
    const juce::File folder (velmora::test::screenshotDir());
    ASSERT_TRUE (folder.createDirectory());
    const juce::TemporaryFile elsewhere;
    const juce::String edition = velmora::isMidiEdition ? "midi" : "velmora";
    for (int scheme = 0; scheme < kSchemeCount; ++scheme)
    {
        saveScheme (scheme, elsewhere.getFile());
        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
        const auto nerd = editor->nerdHost->createComponentSnapshot (editor->nerdHost->getLocalBounds());
        // The window colour fills the NERD host's margin and the panel between its sections.
        EXPECT_EQ (nerd.getPixelAt (295, 2), Palette::window) << scheme;
        EXPECT_EQ (nerd.getPixelAt (1, 300), Palette::window) << scheme;
        for (const auto& [image, name] : {std::pair (shot, "editor"), std::pair (nerd, "nerd")})
        {
            juce::FileOutputStream out (folder.getChildFile (juce::String ("scheme-") + name + "-" + edition + "-"
                                                             + juce::String (scheme) + ".png"));
            out.setPosition (0);
            out.truncate();
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
    }
    processor.editorBeingDeleted (editor.get());
}

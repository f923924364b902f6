#include "gui/look/ColourScheme.h"
#include "processor/ProcessorStateSupport.h"
#include "processor/VelmoraProcessor.h"
#include "support/BuildTreePaths.h"
#include "support/MessageLoop.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The editor in a real window at its smallest, design and largest width, in a dark and a light
// scheme: the X server's picture of the window is kept in the build's screenshots folder for
// people to look at, and must show what the editor paints. Runs only where a display is set;
// CTest runs it under a private Xvfb large enough for the largest window.
namespace
{
bool pumpUntilShown (juce::Component& c, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!c.isShowing() && juce::Time::getMillisecondCounter() < end)
    {
        velmora::test::dispatchPendingMessages();
        juce::Thread::sleep (5);
    }
    return c.isShowing();
}

void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        velmora::test::dispatchPendingMessages();
        juce::Thread::sleep (5);
    }
}

// The share of pixels of two pictures of one size whose channels differ by at most a few levels.
double matchingShare (const juce::Image& a, const juce::Image& b)
{
    int same = 0, total = 0;
    for (int y = 0; y < a.getHeight(); y += 3)
        for (int x = 0; x < a.getWidth(); x += 3)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            same += std::abs (p.getRed() - q.getRed()) <= 4 && std::abs (p.getGreen() - q.getGreen()) <= 4 &&
                    std::abs (p.getBlue() - q.getBlue()) <= 4;
            ++total;
        }
    return total > 0 ? (double) same / total : 0.0;
}

struct EditorScreenshots : ::testing::Test
{
    juce::TemporaryFile home;
    juce::String previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    void SetUp() override
    {
        if (!velmora::test::hasDisplay())
            GTEST_SKIP() << "no display";
        velmora::test::ignoreXErrors();
        ASSERT_TRUE (home.getFile().createDirectory());
        ::setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.getFile().deleteRecursively();
        velmora::scheme::applyScheme (0);
    }
};

TEST_F (EditorScreenshots, EachWidthInADarkAndALightScheme)
{
    const juce::File folder (velmora::test::screenshotDir());
    ASSERT_TRUE (folder.createDirectory());
    for (const int scheme : {0, 4})
    {
        velmora::scheme::saveScheme (scheme);
        for (const int width : {625, 1390, 2224})
        {
            auto processor = velmora::test::makeProcessor();
            const bool midi = processor->getName() == "Velmora MIDI";
            const int height = juce::roundToInt (width * (midi ? 835.0 : 1551.0) / 1390.0);
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->setSize (width, height);
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            editor->setVisible (true);
            ASSERT_TRUE (pumpUntilShown (*editor, 10000));
            pumpFor (600);

            const auto shot = folder.getChildFile (juce::String ("editor-") + (midi ? "midi" : "velmora") + "-" +
                                                   juce::String (width) + "-scheme" + juce::String (scheme) + ".png");
            shot.deleteFile();
            juce::ChildProcess import;
            ASSERT_TRUE (import.start (juce::StringArray{"import", "-window", "root", "-crop",
                                                         juce::String (width) + "x" + juce::String (height) + "+0+0",
                                                         "+repage", shot.getFullPathName()}));
            while (import.isRunning())
                pumpFor (20);
            ASSERT_EQ (import.getExitCode(), 0u) << import.readAllProcessOutput();

            const auto picture = juce::ImageFileFormat::loadFrom (shot);
            ASSERT_TRUE (picture.isValid()) << shot.getFullPathName();
            EXPECT_EQ (picture.getWidth(), width);
            EXPECT_EQ (picture.getHeight(), height);
            const auto painted = editor->createComponentSnapshot (editor->getLocalBounds());
            EXPECT_GT (matchingShare (picture, painted), 0.9) << shot.getFileName();

            editor->removeFromDesktop();
            processor->editorBeingDeleted (editor.get());
            editor.reset();
            pumpFor (50);
        }
    }
}
} // namespace

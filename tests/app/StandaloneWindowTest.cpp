#include "app/SettingsWithAsio.h"
#include "app/StandaloneApp.h"
#include "app/StandaloneTestSupport.h"
#include "gui/look/ColourScheme.h"
#include "support/MessageLoop.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
constexpr float kSettleSlack = 12.0f;

// The window as the program builds it, on a display (CTest runs these under Xvfb, once on a
// screen larger than the window and once on one smaller).
class StandaloneWindowOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! velmora::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        velmora::test::ignoreXErrors();
    }

    std::unique_ptr<velmora::StandaloneWindow> openWindow()
    {
        return velmora::StandaloneApp::createMainWindow ("Velmora Test", *sandbox.settings);
    }

    velmora::test::StandaloneSandbox sandbox;
};

TEST_F (StandaloneWindowOnScreen, PlacedFromTheStoredPositionOrCentred)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto first = openWindow()->getBounds();
    const juce::Point<int> size (first.getWidth(), first.getHeight());
    const auto centred = juce::Point<int> (area.getCentreX() - size.x / 2, area.getCentreY() - size.y / 2);
    // Where a stored position ends up: inside the area, or on its left or top edge when the
    // window is larger than the area.
    const auto inside = [&] (int x, int y) {
        return juce::Point<int> (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - size.x), x),
                                 juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - size.y), y));
    };

    const struct
    {
        const char* name;
        std::optional<juce::String> x, y;
        juce::Point<int> expected;
    } cases[] = {
        { "unset", std::nullopt, std::nullopt, centred },
        { "x is the unset marker", "-100", "40", centred },
        { "y is the unset marker", "40", "-100", centred },
        { "inside", juce::String (area.getX() + 3), juce::String (area.getY() + 5), inside (area.getX() + 3, area.getY() + 5) },
        { "partly off the right and bottom", juce::String (area.getRight() - size.x / 3), juce::String (area.getBottom() - 10),
          { juce::jmax (area.getX(), area.getRight() - size.x), juce::jmax (area.getY(), area.getBottom() - size.y) } },
        { "partly off the left and top", "-50", "-60", { area.getX(), area.getY() } },
        { "near the int limit", "2000000000", "2147483000", { juce::jmax (area.getX(), area.getRight() - size.x),
                                                              juce::jmax (area.getY(), area.getBottom() - size.y) } },
        { "near the negative int limit", "-2147483000", "-2000000000", { area.getX(), area.getY() } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sandbox.settings->clear();
        if (c.x)
            sandbox.settings->setValue ("windowX", *c.x);
        if (c.y)
            sandbox.settings->setValue ("windowY", *c.y);

        auto window = openWindow();
        // The editor settles its size a few pixels after the window has placed itself.
        EXPECT_LE (window->getPosition().getDistanceFrom (c.expected), kSettleSlack) << window->getPosition().toString();
        EXPECT_LE (juce::Point<int> (window->getWidth(), window->getHeight()).getDistanceFrom (size), kSettleSlack);
        if (size.x > area.getWidth() && c.x && *c.x != "-100" && c.y && *c.y != "-100")
        {
            EXPECT_EQ (window->getX(), area.getX());
        }
    }
}

TEST_F (StandaloneWindowOnScreen, StartsWithTheFrameworkBackgroundWhateverSchemeIsStored)
{
    const auto schemeFile = velmora::scheme::schemeFilePath();
    ASSERT_NE (schemeFile, juce::File());
    const auto hadFile = schemeFile.existsAsFile();
    const auto previous = schemeFile.loadFileAsString();
    schemeFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (schemeFile.replaceWithText ("3"));

    auto window = openWindow();
    window->setVisible (true);
    EXPECT_EQ (window->getBackgroundColour().getARGB(), 0xff323e44u);
    EXPECT_TRUE (window->isResizable() == window->getAudioProcessor()->getActiveEditor()->isResizable());

    window = nullptr;
    velmora::scheme::applyScheme (0);
    if (hadFile)
        schemeFile.replaceWithText (previous);
    else
        schemeFile.deleteFile();
}

TEST_F (StandaloneWindowOnScreen, ShutdownClosesAnOpenSettingsDialogBeforeTheHolder)
{
    // The program's shutdown order with the settings dialog open; the dialog's selector must not
    // outlive the device manager it listens to (a sanitizer build reports the stale access).
    auto window = openWindow();
    window->setVisible (true);
    window->handleMenuResult (1);
    velmora::test::dispatchPendingMessages();

    int dialogs = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
            dialogs += dynamic_cast<velmora::SettingsWithAsio*> (dialog->getContentComponent()) != nullptr ? 1 : 0;
    ASSERT_EQ (dialogs, 1);

    velmora::closeAudioSettingsDialogs();
    window = nullptr;
    velmora::test::dispatchPendingMessages();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // The dialog's choices reached the file on the way out.
    EXPECT_TRUE (sandbox.settings->containsKey ("audioSetup"));
}

TEST_F (StandaloneWindowOnScreen, ResetToDefaultStateMakesANewProcessorWithoutTheStoredState)
{
    auto window = openWindow();
    window->pluginHolder->savePluginState();
    ASSERT_TRUE (sandbox.settings->containsKey ("filterState"));
    // A mark on the old processor that a new one does not carry (it may reuse the same memory).
    dynamic_cast<VelmoraProcessor&> (*window->getAudioProcessor()).deviceOutputLatencyMs = 123.0;

    window->handleMenuResult (4);
    auto* after = dynamic_cast<VelmoraProcessor*> (window->getAudioProcessor());
    ASSERT_NE (after, nullptr);
    EXPECT_EQ (after->deviceOutputLatencyMs.load(), 0.0);
    EXPECT_TRUE (after->isStandalone());
    EXPECT_FALSE (sandbox.settings->containsKey ("filterState"));
    ASSERT_NE (after->getActiveEditor(), nullptr);
}
} // namespace

/*
 * Tests the standalone options menu: how its items are laid out, what each chosen result does, and
 * how results are handled after their window is gone. buildOptionsMenu is checked with a processor
 * and with none, and with a processor that adds items of its own; applyOptionsMenuResult maps an
 * item id to at most one side effect, or to a follow-up the caller must handle. The colour scheme
 * is global and tests write a scheme file, so the fixture puts scheme 0 back and deletes its
 * temporary folder after every test.
 */
#include "app/CheckForUpdates.h"
#include "app/SiteAddress.h"
#include "app/StandaloneOptionsMenu.h"
#include "app/UpdateCheckTestSupport.h"
#include "gui/look/ColourScheme.h"
#include "gui/look/Palette.h"
#include "processor/VelmoraProcessor.h"
#include "support/MenuLines.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using velmora::test::linesOf;
using velmora::test::MenuLine;

// "id:text" per item, "-" per separator, "[...]" around a submenu's lines; ticks as "*".
juce::String describe (const std::vector<MenuLine>& lines)
{
    // Walks the menu recursively, so a submenu's lines are written inside the brackets of the line
    // that opens it.
    juce::StringArray parts;
    for (const auto& line : lines)
    {
        // A separator is tested first and a submenu second, so a submenu line shows its text but
        // no id. For example, a ticked item 102 named Midnight gives "102:Midnight*".
        if (line.separator)
            parts.add ("-");
        else if (! line.submenu.empty())
            parts.add (line.text + " [" + describe (line.submenu) + "]");
        else
            parts.add (juce::String (line.id) + ":" + line.text + (line.ticked ? "*" : ""));
    }
    return parts.joinIntoString (" | ");
}

class StandaloneOptionsMenu : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Later tests expect the palette of scheme 0, and several cases here apply a different
        // scheme.
        velmora::scheme::applyScheme (0);
        folder.deleteRecursively();
    }

    // Each test gets a folder of its own, so a scheme file written by one test never affects
    // another.
    juce::File folder = velmora::test::makeUniqueTempFolder ("velmora-menu");
};

TEST_F (StandaloneOptionsMenu, ItemsInOrderWithAndWithoutTheProcessorsOwn)
{
    // The scheme submenu ticks the active scheme.
    velmora::scheme::saveScheme (2, folder.getChildFile ("colour-scheme.txt"));
    // After scheme 2 is saved, item 102 is the ticked one: the scheme items carry ids 100 to 105.
    const juce::String schemes = "Colour scheme [100:Velmora (lime + purple) | 101:Black Panel | 102:Midnight* | "
                                 "103:High Contrast (colorblind-safe) | 104:Light | 105:Tweed]";
    const juce::String head = "1:Audio/MIDI Settings... | - | 2:Save current state... | 3:Load a saved state... | - | "
                              "4:Reset to default state | - | ";
    // The manual item, id 6, comes before the update item, id 5, so the order of the menu does not
    // follow its ids.
    const auto tail = " | 6:Manual (" + juce::String (velmora::siteHost) + ") | - | 5:Check for updates...";

    VelmoraProcessor processor;
    juce::PopupMenu withoutFiller;
    // A processor with no onFillOptionsMenu set gives exactly the layout that a null processor
    // gives.
    velmora::buildOptionsMenu (withoutFiller, &processor);
    EXPECT_EQ (describe (linesOf (withoutFiller)), head + schemes + tail);

    juce::PopupMenu withoutProcessor;
    velmora::buildOptionsMenu (withoutProcessor, nullptr);
    EXPECT_EQ (describe (linesOf (withoutProcessor)), head + schemes + tail);

    // The processor's own items go after the separator that follows the reset item, and a
    // separator of their own comes before the scheme submenu.
    processor.onFillOptionsMenu = [] (juce::PopupMenu& menu) {
        juce::PopupMenu lead;
        lead.addItem (1100, "Off");
        lead.addItem (1101, "1 beat");
        menu.addSubMenu ("Clock start lead", lead);
    };
    juce::PopupMenu withFiller;
    velmora::buildOptionsMenu (withFiller, &processor);
    EXPECT_EQ (describe (linesOf (withFiller)), head + "Clock start lead [1100:Off | 1101:1 beat] | - | " + schemes + tail);
}

TEST_F (StandaloneOptionsMenu, EachResultDoesItsOwnActionOnly)
{
    using Follow = velmora::OptionsMenuFollowUp;
    juce::StringArray opened;
    int checks = 0;
    // The opener records each address and reports success, and the update check only counts its
    // calls, so each case can see which service ran.
    const velmora::OptionsMenuServices services {
        [&] (const juce::String& address) { opened.add (address); return true; },
        [&] { ++checks; },
        folder.getChildFile ("colour-scheme.txt"),
    };

    // Scheme 3's window colour is read and the palette is then put back. The start colour must
    // differ from it, or a background check could not tell whether the scheme reached the window.
    velmora::scheme::applyScheme (3);
    const auto scheme3Window = velmora::scheme::Palette::window;
    velmora::scheme::applyScheme (0);
    const auto startColour = juce::Colour (0xff123456);
    ASSERT_NE (scheme3Window, startColour);

    // Ids 0, 1000 and 1100 do nothing. 103 stores and applies scheme 3, 6 opens the manual, and 5
    // starts a check. 1 hands audio settings back to the caller, and every id not handled here
    // comes back as frameworkWindow.
    const struct
    {
        int result;
        Follow follow;
        int checks;
        juce::String opened;
        juce::String storedScheme; // empty: no file
        bool backgroundIsScheme3;
    } cases[] = {
        { 0, Follow::none, 0, {}, {}, false },
        { 1000, Follow::none, 0, {}, {}, false },
        { 1100, Follow::none, 0, {}, {}, false },
        { 103, Follow::none, 0, {}, "3", true },
        { 6, Follow::none, 0, "https://" + juce::String (velmora::siteHost) + "/docs/velmora.html", {}, false },
        { 5, Follow::none, 1, {}, {}, false },
        { 1, Follow::openAudioSettings, 0, {}, {}, false },
        { 2, Follow::frameworkWindow, 0, {}, {}, false },
        { 3, Follow::frameworkWindow, 0, {}, {}, false },
        { 4, Follow::frameworkWindow, 0, {}, {}, false },
        { 7, Follow::frameworkWindow, 0, {}, {}, false },
        { 106, Follow::frameworkWindow, 0, {}, {}, false },
        { 999, Follow::frameworkWindow, 0, {}, {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        // Each case gets a new window and no scheme file, so a case is never judged by what an
        // earlier case did.
        juce::DocumentWindow window ("test", startColour, 0, false);
        opened.clear();
        checks = 0;
        folder.getChildFile ("colour-scheme.txt").deleteFile();
        velmora::scheme::applyScheme (0);

        EXPECT_EQ (velmora::applyOptionsMenuResult (window, c.result, services), c.follow);
        EXPECT_EQ (checks, c.checks);
        EXPECT_EQ (opened.joinIntoString (" "), c.opened);
        EXPECT_EQ (folder.getChildFile ("colour-scheme.txt").loadFileAsString(), c.storedScheme);
        EXPECT_EQ (window.getBackgroundColour(), c.backgroundIsScheme3 ? scheme3Window : startColour);
    }
}

TEST_F (StandaloneOptionsMenu, ResultForADeletedWindowIsIgnored)
{
    // The opener and checker stay empty because only scheme ids are sent, and those use only the
    // file.
    const velmora::OptionsMenuServices services { {}, {}, folder.getChildFile ("colour-scheme.txt") };
    auto window = std::make_unique<juce::DocumentWindow> ("test", juce::Colours::black, 0, false);
    int handled = 0;
    // The callback is tied to the window; after the window is destroyed, calling it must not reach
    // the handler.
    const auto callback = velmora::menuResultFor<juce::DocumentWindow> (*window, [&] (juce::DocumentWindow& w, int result) {
        ++handled;
        velmora::applyOptionsMenuResult (w, result, services);
    });

    // Scheme 4 is stored while the window is alive, which gives the last check something to tell
    // apart from 3.
    callback (104);
    EXPECT_EQ (handled, 1);
    window = nullptr;
    // The window is gone, so this result is dropped, and the file must still hold "4".
    callback (103);
    EXPECT_EQ (handled, 1);
    EXPECT_EQ (folder.getChildFile ("colour-scheme.txt").loadFileAsString(), "4");
}

TEST_F (StandaloneOptionsMenu, CheckForUpdatesTwiceQuicklyAsksOnce)
{
    // The 300 ms delay keeps the first check running while the second click arrives.
    velmora::test::LocalHttpServer server ([] (const juce::String&) {
        juce::Thread::sleep (300);
        return velmora::test::LocalHttpServer::Reply::answer (200, "{\"velmora\":{\"version\":\"0.77.4\"},"
                                                                   "\"velmora-midi\":{\"version\":\"0.77.4\"}}");
    });
    auto checker = velmora::test::localChecker (server);
    auto delivery = std::make_shared<velmora::test::Delivery>();
    const velmora::OptionsMenuServices services {
        {}, [&] { velmora::checkForUpdates (*checker, velmora::test::recordInto (delivery)); }, folder.getChildFile ("x")
    };

    juce::DocumentWindow window ("test", juce::Colours::black, 0, false);
    velmora::applyOptionsMenuResult (window, 5, services);
    velmora::applyOptionsMenuResult (window, 5, services);
    // The second click is told that a check runs; the first click's answer follows it.
    ASSERT_TRUE (velmora::test::dispatchMessagesUntil ([&] { return delivery->calls >= 2; }, 20000));
    // A further 100 ms of messages would reveal a third delivery if one were made.
    velmora::test::dispatchMessagesUntil ([] { return false; }, 100);

    EXPECT_EQ (delivery->calls, 2);
    // Only the first click reaches the server; the second is answered without a request.
    EXPECT_EQ (server.requests().size(), 1);
    ASSERT_TRUE (delivery->result.has_value());
    EXPECT_TRUE (delivery->result->ok) << delivery->result->error;
}
} // namespace

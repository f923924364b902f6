/*
 * Checks the editor's menus and its clock port box against a real processor and editor built by
 * OpenEditor. The product menu is built by buildProductMenu and answered by onProductMenuChosen,
 * and a click on the logo presents it. The helpers below flatten a juce::PopupMenu into the items
 * a user sees, so each test can compare texts, ids, ticks and submenus. The clock port tests share
 * one FakeDeviceState between the test and the processor's fake MIDI inputs, change which devices
 * are present, then call the editor's timer by hand to see the box and the opened ports catch up.
 */
#include "EditorTestSupport.h"
#include "app/SiteAddress.h"
#include "gui/editors/ViewTestSupport.h"
#include "support/FakeMidiInputs.h"
#include "support/HostRecorder.h"
#include "support/MenuLines.h"

#include <gtest/gtest.h>

using velmora::test::OpenEditor;

namespace editorMenusTest
{
namespace
{
// The menu's items as the user sees them, separators left out.
std::vector<velmora::test::MenuLine> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<velmora::test::MenuLine> items;
    // Items keep the menu's order, so index positions in the tests match what is shown top to
    // bottom.
    for (auto& line : velmora::test::linesOf (menu))
        if (!line.separator)
            items.push_back (std::move (line));
    return items;
}

const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    // The second iterator argument is true, so items inside submenus are searched as well. The
    // first match wins, and the pointer points into the menu, so it stays usable only while that
    // menu is alive.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

// Returns the visible texts in order, which makes a whole menu comparable with one StringArray.
juce::StringArray textsOf (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (const auto& item : itemsOf (menu))
        texts.add (item.text);
    return texts;
}
} // namespace

// The standalone program's product menu has only the clock lead entry. The plugin's menu has four
// items: an untitled submenu, the colour scheme submenu, the manual with id 6 and the update check
// with id 5.
TEST (VelmoraEditorMenus, ProductMenuHoldsTheServicesOnlyInThePlugin)
{
    OpenEditor program (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (textsOf (program.editor->buildProductMenu()), juce::StringArray ("Clock start lead"));

    OpenEditor plugin;
    const auto menu = plugin.editor->buildProductMenu();
    const auto items = itemsOf (menu);
    ASSERT_EQ (items.size(), 4u);
    EXPECT_FALSE (items[0].submenu.empty());
    EXPECT_EQ (items[1].text, "Colour scheme");
    EXPECT_FALSE (items[1].submenu.empty());
    EXPECT_EQ (items[2].text, juce::String ("Manual (") + velmora::siteHost + ")");
    EXPECT_EQ (items[2].id, 6);
    EXPECT_EQ (items[3].text, "Check for updates...");
    EXPECT_EQ (items[3].id, 5);

    // The manual and the update check go through what the editor was given.
    juce::StringArray opened;
    int checks = 0;
    // The comma expression records the address and then returns false as the browser call's
    // result.
    plugin.editor->openBrowser = [&] (const juce::String& address) { return opened.add (address), false; };
    plugin.editor->checkForUpdates = [&] { ++checks; };
    plugin.editor->onProductMenuChosen (6);
    plugin.editor->onProductMenuChosen (5);
    // Id 0 and an id other than 5 or 6 must do nothing, so exactly one address and one update
    // check are expected below.
    plugin.editor->onProductMenuChosen (0);
    plugin.editor->onProductMenuChosen (1103);
    // The manual address is built from siteHost, so it follows whatever host the menu item's
    // caption shows.
    EXPECT_EQ (opened, juce::StringArray (juce::String ("https://") + velmora::siteHost + "/docs/velmora.html"));
    EXPECT_EQ (checks, 1);
}

// presentMenu is replaced, so no popup opens; the test only counts the calls and keeps the menu's
// texts, and the result callback is dropped.
TEST (VelmoraEditorMenus, LogoClickOpensTheProductMenu)
{
    OpenEditor open (juce::AudioProcessor::wrapperType_Standalone);
    auto& editor = *open.editor;
    int shown = 0;
    juce::StringArray texts;
    editor.presentMenu = [&] (const juce::PopupMenu& menu, std::function<void (int)>)
    {
        ++shown;
        texts = textsOf (menu);
    };
    const auto logo = velmora::makeWordmarkLayout().markArea;
    // Clicks go through the content component's mouseDown, so they use the same hit test as a real
    // click on the wordmark.
    const auto clickAt = [&] (juce::Point<float> at) { editor.content.mouseDown (velmora::test::mouseAt (editor.content, at)); };
    clickAt (logo.getCentre());
    EXPECT_EQ (shown, 1);
    EXPECT_EQ (texts, juce::StringArray ("Clock start lead"));
    clickAt (logo.getTopLeft() - juce::Point<float> (4.0f, 4.0f)); // the grown box's corner is in
    EXPECT_EQ (shown, 2);
    clickAt (logo.getBottomRight() + juce::Point<float> (4.0f, 0.0f)); // its right edge is not
    // A click in the logo's centre column at y 81 is outside the hit box too, so the count stays
    // at 2 after both misses.
    clickAt ({logo.getCentreX(), 81.0f});
    EXPECT_EQ (shown, 2);
}

// clockLeadMenu is static and takes a parameter pointer. An item is ticked only when the value
// equals it exactly, so 12 and 40 tick nothing. A null pointer ticks the 15 ms item, which is also
// the parameter's starting value.
TEST (VelmoraEditorMenus, ClockLeadTicksTheCurrentValueAndSetsWithoutGesture)
{
    OpenEditor open;
    const auto ticked = [&]
    {
        juce::StringArray texts;
        for (const auto& item : itemsOf (VelmoraEditor::clockLeadMenu (&open.parameter ("clk_lead"))))
            if (item.ticked)
                texts.add (item.text);
        return texts;
    };
    const auto items = itemsOf (VelmoraEditor::clockLeadMenu (&open.parameter ("clk_lead")));
    ASSERT_EQ (items.size(), 7u);
    EXPECT_EQ (items[0].text, "0 ms (other gear)");
    EXPECT_EQ (items[2].text, "10 ms");
    EXPECT_EQ (items[3].text, "15 ms (Ombrix)");
    // The last of the seven items carries id 1106.
    EXPECT_EQ (items[6].id, 1106);

    EXPECT_EQ (ticked(), juce::StringArray ("15 ms (Ombrix)"));
    open.hostSets ("clk_lead", 12.0f);
    EXPECT_TRUE (ticked().isEmpty());
    open.hostSets ("clk_lead", 40.0f);
    EXPECT_TRUE (ticked().isEmpty());
    EXPECT_EQ (itemsOf (VelmoraEditor::clockLeadMenu (nullptr))[3].ticked, true);

    // The recorder listens to the processor while the menu action runs. Its folded calls show a
    // plain "set" with no begin or end, so choosing a lead makes no host gesture.
    velmora::test::HostRecorder host;
    open.processor->addListener (&host);
    const auto menu = VelmoraEditor::clockLeadMenu (&open.parameter ("clk_lead"));
    findItem (menu, "0 ms (other gear)")->action();
    open.processor->removeListener (&host);
    EXPECT_EQ (open.plain ("clk_lead"), 0.0f);
    EXPECT_EQ (host.foldedCalls (open.parameter ("clk_lead").getParameterIndex()), (std::vector<std::string>{"set"}));
    findItem (VelmoraEditor::clockLeadMenu (nullptr), "25 ms")->action(); // nothing to set, nothing breaks
}

// The processor's options hook exists only while an editor does. It appends one entry after what
// the host already put in the menu, and once the editor is deleted and reset the hook is empty
// again.
TEST (VelmoraEditorMenus, OptionsHookAddsOneSubmenuWhileTheEditorLives)
{
    auto open = std::make_unique<OpenEditor> (juce::AudioProcessor::wrapperType_Standalone);
    auto& processor = *open->processor;
    ASSERT_TRUE (processor.onFillOptionsMenu);
    juce::PopupMenu menu;
    menu.addItem (1, "Audio/MIDI Settings...");
    processor.onFillOptionsMenu (menu);
    EXPECT_EQ (textsOf (menu), juce::StringArray ("Audio/MIDI Settings...", "Clock start lead"));

    open->processor->editorBeingDeleted (open->editor.get());
    open->editor.reset();
    EXPECT_FALSE (processor.onFillOptionsMenu);
}

//==============================================================================
namespace
{
struct ClockPortFixture : ::testing::Test
{
    // The pointer is shared with every FakeDevices the processor gets, so edits the test makes to
    // present and open are what the processor sees on its next poll.
    std::shared_ptr<velmora::test::FakeDeviceState> devices = std::make_shared<velmora::test::FakeDeviceState>();
    std::unique_ptr<OpenEditor> open;

    void openEditor (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Standalone)
    {
        // The callback runs on the processor OpenEditor creates and swaps its MIDI inputs for the
        // fakes.
        open = std::make_unique<OpenEditor> (wrapper, [this] (VelmoraProcessor& p)
        { p.useMidiInputDevices (std::make_unique<velmora::test::FakeDevices> (devices)); });
    }
    juce::ComboBox& box() const { return open->control<juce::ComboBox> ("clockPort"); }
    VelmoraProcessor& processor() const { return *open->processor; }
    // Drives the editor's timer directly, which is where device changes are picked up; no message
    // loop is needed.
    void ticks (int n) const
    {
        for (int i = 0; i < n; ++i)
            open->editor->timerCallback();
    }
    juce::StringArray boxItems() const
    {
        juce::StringArray items;
        for (int i = 0; i < box().getNumItems(); ++i)
            items.add (juce::String (box().getItemId (i)) + " " + box().getItemText (i));
        return items;
    }
    // The chosen port's identifier is kept in the state tree property clk_midi_in, not in the box.
    juce::String storedPort() const { return processor().parameters.state.getProperty ("clk_midi_in").toString(); }
    // Sync notification makes the box's change handler run before setSelectedId returns, so the
    // checks right after see its effect.
    void choose (int id) const { box().setSelectedId (id, juce::sendNotificationSync); }
};
} // namespace

// Id 1 is "no clock port" and device i gets id i + 2. The nameless hw:2 gets no item, so id 3 is
// skipped, and the two devices named Clock are told apart by ids 2 and 4. Choosing 4 opens only
// hw:3, and choosing 1 clears the stored port and closes every device.
TEST_F (ClockPortFixture, SameNamedDevicesAreChosenByIdentifier)
{
    devices->present = {juce::MidiDeviceInfo ("Clock", "hw:1"), juce::MidiDeviceInfo ("", "hw:2"), juce::MidiDeviceInfo ("Clock", "hw:3")};
    openEditor();
    EXPECT_EQ (boxItems(), juce::StringArray ("1 no clock port", "2 Clock", "4 Clock"));
    EXPECT_EQ (box().getSelectedId(), 1);

    choose (4);
    EXPECT_EQ (processor().midiClockIn.getPortId(), "hw:3");
    EXPECT_EQ (storedPort(), "hw:3");
    EXPECT_EQ (devices->openIds(), juce::StringArray ("hw:3"));

    choose (1);
    EXPECT_EQ (storedPort(), "");
    EXPECT_TRUE (devices->open.empty());
}

TEST_F (ClockPortFixture, UnpluggedPortShowsNoneAndComesBackWhenReplugged)
{
    devices->present = {juce::MidiDeviceInfo ("Pulse", "hw:1"), juce::MidiDeviceInfo ("Clock", "hw:2")};
    openEditor();
    // Id 3 is the second device, Clock on hw:2.
    choose (3);
    ASSERT_EQ (devices->timesOpened["hw:2"], 1);

    devices->present.remove (1);
    devices->open.clear(); // the device went with its port
    // After the device is gone the box falls back to id 1, but the stored identifier stays hw:2,
    // so the port can come back on its own.
    ticks (60);
    EXPECT_EQ (box().getSelectedId(), 1);
    EXPECT_EQ (box().getText(), "no clock port");
    EXPECT_EQ (storedPort(), "hw:2");

    devices->present.add (juce::MidiDeviceInfo ("Clock", "hw:2"));
    // When hw:2 is present again it is selected and opened a second time. The further 120 ticks
    // change nothing, so it is not opened a third time.
    ticks (60);
    EXPECT_EQ (box().getSelectedId(), 3);
    EXPECT_EQ (devices->timesOpened["hw:2"], 2);
    EXPECT_EQ (devices->openIds(), juce::StringArray ("hw:2"));

    // Nothing changes, nothing is done.
    ticks (120);
    EXPECT_EQ (devices->timesOpened["hw:2"], 2);
}

// After the swap, b is first and gets id 2. The selection follows the identifier, not the old
// position, and the already open port is not reopened.
TEST_F (ClockPortFixture, OrderOnlyChangeRebuildsTheBox)
{
    devices->present = {juce::MidiDeviceInfo ("One", "a"), juce::MidiDeviceInfo ("Two", "b")};
    openEditor();
    choose (3);
    devices->present.swap (0, 1);
    ticks (60);
    EXPECT_EQ (boxItems(), juce::StringArray ("1 no clock port", "2 Two", "3 One"));
    EXPECT_EQ (box().getSelectedId(), 2);
    EXPECT_EQ (devices->timesOpened["b"], 1) << "an open port is left alone";
}

// In a VST3 wrapper the box stays hidden and empty, and no device is ever opened, even after
// ticks.
TEST_F (ClockPortFixture, PluginLeavesThePortAlone)
{
    devices->present = {juce::MidiDeviceInfo ("Clock", "hw:2")};
    openEditor (juce::AudioProcessor::wrapperType_VST3);
    ticks (60);
    EXPECT_FALSE (box().isVisible());
    EXPECT_EQ (box().getNumItems(), 0);
    EXPECT_TRUE (devices->timesOpened.empty());
}
} // namespace editorMenusTest

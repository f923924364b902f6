// Velmora MIDI's hosted-instrument panel and windows with the test plug-ins: the LOAD menu, the
// refusals, loads into the slots, the windows that show the instruments' editors, and the
// editor's teardown with those windows open. The windows need a display (HostedPanelWindow.*
// runs again under a private X server).
#include "gui/editor/VelmoraEditor.h"
#include "gui/editors/HostedPluginFiles.h"
#include "processor/VelmoraProcessor.h"

#include "FixtureHosting.h"
#include "support/AllocationCounter.h"
#include "gui/editor/EditorTestSupport.h"
#include "support/BuildTreePaths.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
// Slot index for the single main instrument; the string slots are 0 to 5, and their panel controls
// carry the slot plus one, so slot 2 is "hostedName3" and slot 5 is "string 6".
constexpr int kMain = -1;

using velmora::test::OpenEditor;

// The warning boxes, recorded.
struct RecordingDialogs : velmora::LibraryDialogs
{
    // Only warn records anything; the other dialogs neither show nor call back, so a flow that
    // waits for a name, an overwrite answer or a chosen file stops there.
    void askName (const juce::String&, std::function<void (const juce::String&)>) override {}
    void askOverwrite (const juce::String&, const juce::String&, std::function<void()>) override {}
    void chooseFileToOpen (const juce::String&, const juce::String&, std::function<void (const juce::File&)>) override {}
    void closeFileChooser() override {}
    void warn (const juce::String& title, const juce::String& message) override
    {
        // Title and message are joined into one string so a test compares a whole warning at once,
        // as in "Can't play Broken | That isn't a VST3 plugin Velmora can open."
        warnings.add (title + " | " + message);
    }
    juce::StringArray warnings;
};

// Owns a fresh folder for one test and removes it with everything in it when the test ends.
struct TempFolder
{
    // With false, symbolic links inside are deleted without being followed, so the fixture bundles
    // linked into the folder survive.
    ~TempFolder() { root.deleteRecursively (false); }
    juce::File root = velmora::test::makeUniqueTempFolder ("hosted-panel");
};

// An editor of Velmora MIDI whose panel searches only the given folders and warns into a record.
struct Panel
{
    // The editor keeps a copy of the given folders and a pointer to this object's dialogs; with
    // the default empty list the menu searches nowhere.
    explicit Panel (juce::StringArray locations = {})
    {
        editor().hostedServices.searchLocations = [locations] { return locations; };
        editor().hostedServices.dialogs = &dialogs;
    }
    VelmoraEditor& editor() const { return *open.editor; }
    VelmoraProcessor& processor() const { return *open.processor; }
    juce::String text (const juce::String& name) const { return open.control<juce::Label> (name).getText(); }
    bool enabled (const juce::String& name) const { return open.control (name).isEnabled(); }
    // triggerClick only posts the click, so the pending messages are dispatched before returning;
    // without that the button's action would not have run yet.
    void click (const juce::String& name) const
    {
        open.control<juce::Button> (name).triggerClick();
        velmora::test::dispatchPendingMessages();
    }
    // Starts a load and waits for it to end (a window or a warning).
    void load (const juce::String& path, int slot)
    {
        // The count is taken before the load so the wait below notices a new warning and not one
        // left from earlier.
        const int warned = dialogs.warnings.size();
        editor().startHostedLoad (path, slot);
        // Waits up to 20 s for either outcome; a failed ASSERT here returns only from load, and
        // the test carries on.
        ASSERT_TRUE (velmora::test::dispatchMessagesUntil (
            [&] { return dialogs.warnings.size() > warned || editor().hostedWindow (slot) != nullptr; }, 20000));
    }

    OpenEditor open;
    RecordingDialogs dialogs;
};

struct MenuItem
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Flattens a menu into its selectable rows, skipping section headers and separators, so indexes
// match the expected lists.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (!item.isSectionHeader && !item.isSeparator)
            items.push_back ({item.itemID, item.text, item.isEnabled, item.isTicked});
    }
    return items;
}

juce::File fixture (const char* path)
{
    return juce::File (path);
}

// Counts only the visible top-level windows; hidden ones that still exist are not counted.
int visibleTopLevelWindows()
{
    int count = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        count += juce::TopLevelWindow::getTopLevelWindow (i)->isVisible() ? 1 : 0;
    return count;
}

// The descriptors that the instruments registered with the message loop since before was taken.
std::vector<int> instrumentDescriptors (const std::vector<int>& before)
{
    // Each descriptor registered now that was not in the earlier snapshot, which is taken before
    // any instrument loads.
    std::vector<int> added;
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (std::find (before.begin(), before.end(), fd) == before.end())
            added.push_back (fd);
    return added;
}

// Waits, without running the message loop, until one of the descriptors has something to read.
bool oneBecomesReady (const std::vector<int>& fds, int timeoutMs)
{
    std::vector<pollfd> polled;
    for (const int fd : fds)
        polled.push_back ({fd, POLLIN, 0});
    // Any ready descriptor within the timeout gives true; a timeout or a poll error gives false,
    // and nothing is read, so the readiness stays for the loop to find.
    return poll (polled.data(), (nfds_t)polled.size(), timeoutMs) > 0;
}

// Skips the test without a display; otherwise X errors are ignored from here on, since GTEST_SKIP
// returns before the last line.
#define REQUIRE_DISPLAY()                                      \
    if (!velmora::test::hasDisplay())                          \
        GTEST_SKIP() << "needs a display (runs under Xvfb)";   \
    velmora::test::ignoreXErrors()

//==============================================================================
TEST (HostedPanel, MenuListsOtherInstrumentsSortedAndTicksTheLoadedOne)
{
    // The folder holds this product's own bundle, a fixture linked under its own name, one linked
    // in a subfolder, an effect linked as Bass, and an empty bundle directory.
    TempFolder folder;
    const auto location = folder.root.getChildFile ("vst3");
    location.getChildFile ("velmora midi.vst3").createDirectory();
    location.getChildFile ("vendor").createDirectory();
    ASSERT_TRUE (fixture (VELMORA_FIXTURE_SYNTH).createSymbolicLink (location.getChildFile ("Velmora Fixture Synth.vst3"), true));
    ASSERT_TRUE (fixture (VELMORA_FIXTURE_WINDOW_SYNTH).createSymbolicLink (location.getChildFile ("vendor/zebra.vst3"), true));
    ASSERT_TRUE (fixture (VELMORA_FIXTURE_PLAIN_EFFECT).createSymbolicLink (location.getChildFile ("Bass.vst3"), true));
    location.getChildFile ("WINDOW FIXTURE SYNTH.vst3").createDirectory();

    Panel panel (juce::StringArray{location.getFullPathName()});
    // Only slot 2 holds an instrument, so only slot 2's menu should tick an item.
    velmora::test::loadFixture (panel.processor(), VELMORA_FIXTURE_WINDOW_SYNTH, 2, "string");

    const auto paths = panel.editor().hostedMenuPaths();
    // Three paths: the two bundles named after this product are left out, the subfolder is
    // searched, and the effect is still listed.
    ASSERT_EQ (paths.size(), 3) << paths.joinIntoString (",");
    // The same paths give the same items to the main slot and to a string slot.
    for (int slot : {kMain, 2})
    {
        const auto items = itemsOf (panel.editor().hostedInstrumentMenu (slot, paths));
        ASSERT_EQ (items.size(), 4u);
        // Found instruments are numbered from 100 in the listed order, and browsing, id 1, always
        // comes last.
        const std::vector<std::pair<juce::String, int>> expected{{"Bass", 100}, {"WINDOW FIXTURE SYNTH", 101}, {"zebra", 102},
                                                                 {"Browse for a .vst3 file...", 1}};
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].text, expected[i].first);
            EXPECT_EQ (items[i].id, expected[i].second);
            EXPECT_TRUE (items[i].enabled);
            // The loaded instrument's file stem, matched in any case, in its own slot only.
            EXPECT_EQ (items[i].ticked, slot == 2 && i == 1) << items[i].text;
        }
    }

    // Nothing found: the searched folders are named, and browsing is still offered.
    const auto empty = folder.root.getChildFile ("empty");
    empty.createDirectory();
    // One folder exists but is empty and one does not exist; the placeholder names both, joined
    // with a semicolon.
    panel.editor().hostedServices.searchLocations = [empty] {
        return juce::StringArray{empty.getFullPathName(), "/no/such/folder"};
    };
    const auto none = panel.editor().hostedMenuPaths();
    EXPECT_TRUE (none.isEmpty());
    const auto items = itemsOf (panel.editor().hostedInstrumentMenu (kMain, none));
    ASSERT_EQ (items.size(), 2u);
    // Id 99 is a disabled placeholder that cannot be chosen.
    EXPECT_EQ (items[0].id, 99);
    EXPECT_EQ (items[0].text, "(none found in " + empty.getFullPathName() + ";/no/such/folder)");
    EXPECT_FALSE (items[0].enabled);
    EXPECT_EQ (items[1].id, 1);
}

TEST (HostedPanel, RefusedLoadsSayWhyAndChangeNoSlot)
{
    TempFolder folder;
    const auto broken = folder.root.getChildFile ("Broken.vst3");
    // A plain text file under a .vst3 name, so it looks like a plug-in only by its name.
    ASSERT_TRUE (broken.replaceWithText ("not a plug-in"));
    const auto selfFolder = folder.root.getChildFile ("velmora midi.vst3");
    selfFolder.createDirectory();

    struct Case
    {
        juce::String path, stem, message;
        bool failCreation = false;
        juce::String creationError;
    };
    // Each case is a path, the stem shown in the warning's title and the expected message; with
    // failCreation the creation hook fails, giving the fallback message when the error is empty or
    // the error's own text otherwise.
    std::vector<Case> cases{
        {selfFolder.getFullPathName(), "velmora midi", "Velmora can't host itself.", false, {}},
        {VELMORA_FIXTURE_SYNTH, "Velmora Fixture Synth", "Velmora can't host itself.", false, {}},
        {VELMORA_FIXTURE_PLAIN_EFFECT, "Plain Fixture Effect", "That's an effect, not an instrument - pick a synth or a sampler.", false, {}},
        {broken.getFullPathName(), "Broken", "That isn't a VST3 plugin Velmora can open.", false, {}},
        {VELMORA_FIXTURE_WINDOW_SYNTH, "Window Fixture Synth", "The plugin did not open.", true, {}},
        {VELMORA_FIXTURE_WINDOW_SYNTH, "Window Fixture Synth", "No room at the inn", true, "No room at the inn"},
    };
#ifdef VELMORA_VST3_MIDI
    // This product's plug-in under another name, its binary renamed too: known by its codes.
    const auto disguised = folder.root.getChildFile ("Quiet Organ.vst3");
    // A copy of this product's plug-in bundle whose binary is renamed to match the new bundle
    // name.
    ASSERT_TRUE (juce::File (VELMORA_VST3_MIDI).copyDirectoryTo (disguised));
    const auto binaries = disguised.getChildFile ("Contents/x86_64-linux");
    ASSERT_TRUE (binaries.getChildFile ("Velmora MIDI.so").moveFileTo (binaries.getChildFile ("Quiet Organ.so")));
    cases.push_back ({disguised.getFullPathName(), "Quiet Organ", "Velmora can't host itself.", false, {}});
#endif

    Panel panel;
    // The main slot keeps an instrument through every refusal, so a refused load can be checked
    // against it.
    velmora::test::loadFixture (panel.processor(), VELMORA_FIXTURE_SYNTH, kMain, "kept");
    auto* kept = panel.processor().hostedInstruments().instanceOf (kMain);
    const auto keptName = panel.text ("hostedName");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path.toStdString());
        bool created = false;
        // Replaced per case and captures c by reference, so it always sees the current case;
        // created shows whether the load got as far as creating an instance.
        panel.editor().hostedServices.createInstance = [&] (const juce::PluginDescription& d, double rate, int block,
                                                            juce::String& error) -> std::unique_ptr<juce::AudioPluginInstance>
        {
            created = true;
            if (!c.failCreation)
                return juce::VST3PluginFormat().createInstanceFromDescription (d, rate, block, error);
            error = c.creationError;
            return nullptr;
        };
        panel.dialogs.warnings.clear();
        // Every refusal is tried both in the main slot and in string slot 4 (row 5).
        for (int slot : {kMain, 4})
        {
            panel.load (c.path, slot);
            ASSERT_EQ (panel.dialogs.warnings.size(), 1);
            EXPECT_EQ (panel.dialogs.warnings[0], "Can't play " + c.stem + " | " + c.message);
            panel.dialogs.warnings.clear();
            // A refused load neither replaces the kept instance nor fills the empty string slot.
            EXPECT_EQ (panel.processor().hostedInstruments().instanceOf (kMain), kept);
            EXPECT_FALSE (panel.processor().hostedInstruments().isLoaded (4));
            // The loading text is replaced again.
            EXPECT_EQ (panel.text ("hostedName"), keptName);
            EXPECT_EQ (panel.text ("hostedName5"), "- empty -");
        }
        // Only a real instrument of another maker is ever created.
        EXPECT_EQ (created, c.failCreation);
    }
}

TEST (HostedPanel, BrowsingStartsInTheFirstFolderThatExistsAndLoadsTheChosenFilesBundle)
{
    TempFolder folder;
    const auto second = folder.root.getChildFile ("second");
    second.createDirectory();
    // The first folder does not exist, so browsing must start in the second one.
    Panel panel (juce::StringArray{folder.root.getChildFile ("absent").getFullPathName(), second.getFullPathName()});
    juce::File startedIn;
    // Records where browsing starts and at once picks the binary inside the effect's bundle, with
    // no dialog shown.
    panel.editor().hostedServices.chooseFile = [&] (const juce::File& start, std::function<void (const juce::File&)> chosen)
    {
        startedIn = start;
        // The binary inside the bundle, as a file-only chooser picks it.
        const auto bundle = juce::File (juce::File (VELMORA_FIXTURE_PLAIN_EFFECT).getFullPathName());
        chosen (bundle.getChildFile ("Contents/x86_64-linux/Plain Fixture Effect.so"));
    };

    // Results outside the menu's items do nothing; 1 browses.
    panel.editor().hostedMenuChosen (0, {}, kMain);
    // With no paths passed, 100 matches no found instrument, and 0 is no item, so neither starts
    // browsing and startedIn stays empty.
    panel.editor().hostedMenuChosen (100, {}, kMain);
    EXPECT_EQ (startedIn, juce::File());
    // Browsing for slot 2 starts the load at once, so the loading text is already on row 3 before
    // any message runs.
    panel.editor().hostedMenuChosen (1, {}, 2);
    EXPECT_EQ (startedIn, second);
    EXPECT_EQ (panel.text ("hostedName3"), "loading Plain Fixture Effect...");
    // The refusal comes later, from the message loop; the wait ends at the first warning or after
    // 20 s.
    ASSERT_TRUE (velmora::test::dispatchMessagesUntil ([&] { return panel.dialogs.warnings.size() == 1; }, 20000));
    // Known as a plug-in at all only through its bundle.
    EXPECT_EQ (panel.dialogs.warnings[0],
               "Can't play Plain Fixture Effect | That's an effect, not an instrument - pick a synth or a sampler.");
    // After the refusal row 3 is shown as empty again, not as loading.
    EXPECT_EQ (panel.text ("hostedName3"), "- empty -");
}

TEST (HostedPanel, PerStringShowsTheRowsAndLocksTheChannels)
{
    // Switching to per-string mode must force midi_mode to 1, whatever it was set to before.
    for (float from : {0.0f, 2.0f})
    {
        Panel panel;
        panel.open.hostSets ("midi_mode", from);
        panel.open.hostSets ("host_mode", 1.0f);
        velmora::test::dispatchPendingMessages();

        EXPECT_EQ (panel.open.plain ("midi_mode"), 1.0f) << "from " << from;
        // The single-instrument controls are hidden in per-string mode.
        for (const char* name : {"hostedName", "hostedStatus", "hostedLoad", "hostedOpen", "hostedRemove"})
            EXPECT_FALSE (panel.open.control (name).isVisible()) << name;
        // Each of the six rows shows its number, name, LOAD, OPEN and REMOVE, named with the row
        // number 1 to 6.
        for (int n = 1; n <= 6; ++n)
            for (const char* name : {"hostedNumber", "hostedName", "hostedLoad", "hostedOpen", "hostedRemove"})
                EXPECT_TRUE (panel.open.control (name + juce::String (n)).isVisible()) << name << n;
        auto& channels = panel.open.control<juce::ComboBox> ("midi_mode");
        // The channel choice is disabled and its tooltip names the lock.
        EXPECT_FALSE (channels.isEnabled());
        EXPECT_TRUE (channels.getTooltip().startsWith ("Locked to Per string"));
        EXPECT_EQ (panel.text ("hostedName3"), "- empty -");
        // An empty row has nothing to open or remove.
        EXPECT_FALSE (panel.enabled ("hostedOpen3"));
        EXPECT_FALSE (panel.enabled ("hostedRemove3"));
        // The panel widens for the rows.
        EXPECT_GE (panel.editor().areas.hostedPanelArea.getWidth(), 470);

        // Back to one instrument: the channels are free and stay where they were moved.
        panel.open.hostSets ("host_mode", 0.0f);
        // Leaving per-string mode shows the single controls again and unlocks the channels, but
        // midi_mode keeps the value it was forced to.
        velmora::test::dispatchPendingMessages();
        EXPECT_TRUE (channels.isEnabled());
        EXPECT_TRUE (panel.open.control ("hostedLoad").isVisible());
        EXPECT_FALSE (panel.open.control ("hostedLoad1").isVisible());
        EXPECT_EQ (panel.open.plain ("midi_mode"), 1.0f);
        EXPECT_EQ (panel.text ("hostedName"), "none - MIDI out only");
        EXPECT_FALSE (panel.enabled ("hostedOpen"));
        EXPECT_FALSE (panel.enabled ("hostedRemove"));
    }
}

TEST (HostedPanel, AMissingInstrumentStaysNamedUntilRemoved)
{
    TempFolder folder;
    // A copy of the window fixture in a folder that only this test knows, so its path can be
    // rewritten in the saved state.
    const auto copy = folder.root.getChildFile ("gone/Window Fixture Synth.vst3");
    ASSERT_TRUE (fixture (VELMORA_FIXTURE_WINDOW_SYNTH).copyDirectoryTo (copy));

    juce::MemoryBlock saved;
    {
        Panel panel;
        velmora::test::loadFixture (panel.processor(), copy.getFullPathName().toRawUTF8(), kMain, "main");
        EXPECT_EQ (panel.text ("hostedName"), "Window Fixture Synth");
        panel.processor().getStateInformation (saved);
    }
    // The instrument is no longer where the session found it.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    const auto text = xml->toString();
    ASSERT_TRUE (text.contains (copy.getFullPathName()));
    // Every occurrence of the copy's folder in the saved XML becomes a folder that does not exist,
    // so the restored path points nowhere.
    const auto moved = juce::parseXML (text.replace (copy.getParentDirectory().getFullPathName(),
                                                     folder.root.getChildFile ("moved away").getFullPathName()));
    juce::MemoryBlock restored;
    juce::AudioProcessor::copyXmlToBinary (*moved, restored);

    Panel panel;
    // The restore is followed by dispatching the pending messages, so the panel has been brought
    // up to date before it is read.
    panel.processor().setStateInformation (restored.getData(), (int) restored.getSize());
    velmora::test::dispatchPendingMessages();
    // The missing instrument keeps its name, OPEN is off and REMOVE stays on.
    EXPECT_EQ (panel.text ("hostedName"), "missing: Window Fixture Synth");
    EXPECT_TRUE (panel.text ("hostedStatus").startsWith ("This session's instrument isn't on this computer."));
    EXPECT_FALSE (panel.enabled ("hostedOpen"));
    ASSERT_TRUE (panel.enabled ("hostedRemove"));

    // REMOVE clears the missing state and leaves the slot empty.
    panel.click ("hostedRemove");
    EXPECT_EQ (panel.text ("hostedName"), "none - MIDI out only");
    EXPECT_FALSE (panel.processor().hostedInstruments().isMissing (kMain));
    EXPECT_FALSE (panel.enabled ("hostedRemove"));
}

//==============================================================================
TEST (HostedPanelWindow, LoadsShowTheInstrumentsOwnWindowsAndRemoveClosesThem)
{
    REQUIRE_DISPLAY();
    Panel panel;
    // load waits for the window, so the checks below see the window already created.
    panel.load (VELMORA_FIXTURE_WINDOW_SYNTH, kMain);
    ASSERT_TRUE (panel.dialogs.warnings.isEmpty()) << panel.dialogs.warnings.joinIntoString ("\n");
    auto* main = panel.editor().hostedWindow (kMain);
    ASSERT_NE (main, nullptr);
    EXPECT_EQ (main->getName(), "Window Fixture Synth  -  inside Velmora MIDI");
    EXPECT_TRUE (main->isVisible());
    EXPECT_TRUE (main->isAlwaysOnTop());
    // The fixture's own editor is shown, not the generic one, at the width that editor sets.
    EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (main->getContentComponent()), nullptr);
    EXPECT_EQ (main->getContentComponent()->getWidth(), 320);
    EXPECT_EQ (panel.text ("hostedName"), "Window Fixture Synth");
    EXPECT_TRUE (panel.enabled ("hostedOpen"));
    EXPECT_TRUE (panel.enabled ("hostedRemove"));

    // The instrument paints its own colour into its window (a loaded machine may take a while).
    const juce::File shots (velmora::test::screenshotDir());
    shots.createDirectory();
    const auto shot = shots.getChildFile ("hosted-window-main.png");
    const auto content = main->getContentComponent()->getScreenBounds();
    juce::uint32 seen = 0;
    // Up to 20 attempts, each running the loop for 300 ms and then taking a screenshot of the root
    // window with ImageMagick's import, then reading a pixel 12 pixels inside the content's
    // corner.
    for (int attempt = 0; attempt < 20 && seen != 0xff2080c0u; ++attempt)
    {
        // A predicate that is never true just runs the message loop for the whole 300 ms.
        velmora::test::dispatchMessagesUntil ([] { return false; }, 300);
        // Deleted first so a stale screenshot from an earlier attempt can never be read.
        shot.deleteFile();
        ASSERT_EQ (std::system (("import -window root '" + shot.getFullPathName() + "'").toRawUTF8()), 0);
        const auto picture = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (picture.isValid());
        seen = picture.getPixelAt (content.getX() + 12, content.getY() + 12).getARGB();
    }
    EXPECT_EQ (seen, 0xff2080c0u) << "at " << content.toString();

    // A string's load closes the main window and opens the string's.
    panel.load (VELMORA_FIXTURE_WINDOW_SYNTH, 3);
    EXPECT_EQ (panel.editor().hostedWindow (kMain), nullptr);
    auto* string = panel.editor().hostedWindow (3);
    ASSERT_NE (string, nullptr);
    EXPECT_TRUE (string->getName().endsWith ("  -  string 4 inside Velmora MIDI"));
    EXPECT_TRUE (panel.enabled ("hostedOpen4"));
    EXPECT_TRUE (panel.enabled ("hostedRemove4"));

    // The close button deletes the window on the next turn of the message loop; OPEN makes a new one.
    juce::Component::SafePointer<juce::DocumentWindow> closing (string);
    string->closeButtonPressed();
    // The window still exists right after the press; it goes only when the loop dispatches the
    // posted step.
    EXPECT_NE (closing, nullptr);
    velmora::test::dispatchPendingMessages();
    EXPECT_EQ (closing, nullptr);
    EXPECT_EQ (panel.editor().hostedWindow (3), nullptr);
    // OPEN on row 4 makes a new window for slot 3.
    panel.click ("hostedOpen4");
    ASSERT_NE (panel.editor().hostedWindow (3), nullptr);

    // REMOVE and X take the instruments out and their windows with them.
    panel.click ("hostedOpen");
    ASSERT_NE (panel.editor().hostedWindow (kMain), nullptr);
    panel.click ("hostedRemove");
    EXPECT_EQ (panel.editor().hostedWindow (kMain), nullptr);
    EXPECT_EQ (panel.text ("hostedName"), "none - MIDI out only");
    EXPECT_FALSE (panel.enabled ("hostedOpen"));
    panel.click ("hostedRemove4");
    EXPECT_EQ (panel.editor().hostedWindow (3), nullptr);
    EXPECT_EQ (panel.text ("hostedName4"), "- empty -");
    // After both removals no visible top-level window is left.
    EXPECT_EQ (visibleTopLevelWindows(), 0);
}

// REMOVE while the instrument's window is open, handled in the same turn of the message loop as
// one of the instrument's own descriptors, which the loop has already found ready: the hosting's
// run loop goes with the last instance, and the instrument's callback must not run on it.
TEST (HostedPanelWindow, RemovingAnInstrumentWhileItsDescriptorIsReadyInTheSameTurn)
{
    REQUIRE_DISPLAY();
    const velmora::test::FreedMemoryScribbler scribbler;
    Panel panel;
    velmora::test::dispatchPendingMessages();
    // The descriptors registered before any instrument loads, among them the message queue's;
    // anything registered later belongs to an instrument.
    const auto before = juce::LinuxEventLoopInternal::getRegisteredFds();
    ASSERT_FALSE (before.empty());
    // Twenty cycles of load, events and removal, each starting from an empty main slot.
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        panel.load (VELMORA_FIXTURE_WINDOW_SYNTH, kMain);
        auto* window = panel.editor().hostedWindow (kMain);
        ASSERT_NE (window, nullptr);
        std::vector<int> instrument;
        // Waits up to 10 s until the instrument has registered a descriptor and its window is on
        // screen.
        ASSERT_TRUE (velmora::test::dispatchMessagesUntil (
            [&] {
                instrument = instrumentDescriptors (before);
                return !instrument.empty() && window->isShowing();
            },
            10000));
        // The message queue, where the click lands, was registered first: its callback comes
        // first in a turn.
        ASSERT_LT (*std::min_element (before.begin(), before.end()),
                   *std::min_element (instrument.begin(), instrument.end()));

        // The pointer crossing into the instrument's window gives its own display connection events.
        const auto inside = window->getContentComponent()->getScreenBounds().getCentre();
        // The pointer goes to a corner and then into the window, shifted by up to 4 pixels per
        // cycle, so each cycle makes a crossing the instrument is told about.
        for (const auto& at : {juce::Point<int> (2, 2), inside + juce::Point<int> (cycle % 5, 0)})
        {
            const auto move = "xdotool mousemove " + juce::String (at.x) + " " + juce::String (at.y);
            ASSERT_EQ (std::system (move.toRawUTF8()), 0);
        }
        // Only polls, without dispatching, so the instrument's events are still waiting when the
        // next turn of the loop runs.
        ASSERT_TRUE (oneBecomesReady (instrument, 5000)) << "the instrument got no events";

        // The click is posted, and the next system turn handles it together with the instrument's
        // ready descriptor; the ASSERT requires that the turn dispatched something.
        panel.open.control<juce::Button> ("hostedRemove").triggerClick();
        ASSERT_TRUE (juce::dispatchNextMessageOnSystemQueue (true));
        // The rest of the removal's posted work then runs, after which the window, the instance
        // and the row's name must all be gone.
        velmora::test::dispatchPendingMessages();
        EXPECT_EQ (panel.editor().hostedWindow (kMain), nullptr);
        EXPECT_FALSE (panel.processor().hostedInstruments().isLoaded (kMain));
        EXPECT_EQ (panel.text ("hostedName"), "none - MIDI out only");
    }
}

TEST (HostedPanelWindow, AnInstrumentWithoutAnEditorGetsTheGenericOne)
{
    REQUIRE_DISPLAY();
    Panel panel;
    // loadFixture opens no window; OPEN on row 6 opens the one for slot 5.
    velmora::test::loadFixture (panel.processor(), VELMORA_FIXTURE_SYNTH, 5, "plain");
    panel.click ("hostedOpen6");
    auto* window = panel.editor().hostedWindow (5);
    ASSERT_NE (window, nullptr);
    // The fixture has no editor of its own, so the window holds the generic editor.
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (window->getContentComponent()), nullptr);
    EXPECT_EQ (window->getName(), "Velmora Fixture Synth  -  string 6 inside Velmora MIDI");
}

TEST (HostedPanelWindow, AStateRestoredOnAHostThreadReachesTheHooksOnTheMessageThread)
{
    REQUIRE_DISPLAY();
    juce::MemoryBlock empty;
    Panel panel;
    // Saved before anything is loaded, so restoring it later unloads every slot.
    panel.processor().getStateInformation (empty);
    velmora::test::loadFixture (panel.processor(), VELMORA_FIXTURE_WINDOW_SYNTH, kMain, "main");
    velmora::test::loadFixture (panel.processor(), VELMORA_FIXTURE_WINDOW_SYNTH, 1, "string");
    panel.editor().openHostedWindow (kMain);
    ASSERT_NE (panel.editor().hostedWindow (kMain), nullptr);

    std::atomic<int> calls{0}, offThread{0};
    // Each hook is wrapped around the one already installed, which is captured by copy, counting
    // its calls and any call made off the message thread before passing on.
    for (auto* hook : {&panel.processor().onCloseHostedWindows, &panel.processor().onHostedChanged})
        *hook = [installed = *hook, &calls, &offThread]
        {
            ++calls;
            offThread += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1;
            installed();
        };

    std::atomic<bool> done{false};
    // The restore runs on a thread of its own, as a host's save or load thread would.
    std::thread host ([&] {
        panel.processor().setStateInformation (empty.getData(), (int) empty.getSize());
        done = true;
    });
    // The message loop keeps running until the restore has returned and both slots are empty, or
    // for at most 20 s.
    const bool settled = velmora::test::dispatchMessagesUntil (
        [&] { return done.load() && !panel.processor().hostedInstruments().isLoaded (kMain)
                     && !panel.processor().hostedInstruments().isLoaded (1); },
        20000);
    // Joined before the ASSERT below, so a timeout cannot leave a joinable thread to be destroyed.
    host.join();
    velmora::test::dispatchPendingMessages();
    ASSERT_TRUE (settled);
    // At least two hook calls arrived, and none of them off the message thread.
    EXPECT_GE (calls.load(), 2);
    EXPECT_EQ (offThread.load(), 0);
    EXPECT_EQ (panel.editor().hostedWindow (kMain), nullptr);
    EXPECT_EQ (panel.text ("hostedName"), "none - MIDI out only");
}

TEST (HostedPanelWindow, ClosingTheEditorWithWindowsOpenLeavesNoWindowAndNoHook)
{
    REQUIRE_DISPLAY();
    // The processor is made as a VST3 instance; the type is reset right away so later processors
    // are not.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    VelmoraProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    velmora::test::loadFixture (processor, VELMORA_FIXTURE_WINDOW_SYNTH, kMain, "main");
    velmora::test::loadFixture (processor, VELMORA_FIXTURE_WINDOW_SYNTH, 0, "string");

    // A hundred editors in turn on one processor with two loaded instruments.
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        // The editor is owned by the test, so it can be deleted at a chosen moment.
        std::unique_ptr<VelmoraEditor> editor (dynamic_cast<VelmoraEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->openHostedWindow (kMain);
        editor->openHostedWindow (0);
        ASSERT_NE (editor->hostedWindow (0), nullptr);
        // A close click whose posted step arrives after the editor has gone.
        editor->hostedWindow (kMain)->closeButtonPressed();
        // The processor is told first and then the editor is deleted, while the posted close step
        // is still waiting.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        // With the editor gone, neither hook may be left installed on the processor.
        EXPECT_FALSE (processor.onCloseHostedWindows);
        EXPECT_FALSE (processor.onHostedChanged);
        // The close step then runs with no editor, and no top-level window may remain.
        velmora::test::dispatchPendingMessages();
        ASSERT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0) << "cycle " << cycle;
    }
    // The instances outlive the editors and show again in the next one.
    processor.removeHostedInstance (kMain);
    processor.removeHostedInstance (0);
}
} // namespace

/*
 * Tests the editor's right-click menus for parameters, the filter pad, the LFO sync and shape
 * choices, effects-rack sections and the product header, along with the modulation routes those
 * menus create. A fixture opens a standalone editor whose processor is set up with a map file in a
 * fresh temp folder, a clock that jumps a second on each read, and no MIDI mappings. Instead of
 * showing a popup, the editor's presentMenu hands each menu and its result callback to the `shown`
 * list. Tests either build a menu and flatten it with entriesOf, or call the menu's chosen handler
 * or saved callback with an item id, then check the processor's modulation, CC map and undo state.
 */
#include "gui/editor/EditorTestSupport.h"
#include "gui/look/EnvGraph.h"
#include "gui/look/EnvLcd.h"
#include "gui/look/FilterLcd.h"
#include "gui/look/MotionLcd.h"
#include "gui/look/NoiseLcd.h"
#include "gui/look/OscEnvLcd.h"
#include "gui/look/SourceTiles.h"
#include "gui/look/XyPad.h"
#include "gui/look/RoutesView.h"
#include "processor/Edition.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

#include <set>

using velmora::test::OpenEditor;

namespace
{
// One item of a menu tree, with the text of the submenu that holds it (empty at the top).
struct MenuEntry
{
    // Zero stands for items without an id, such as headers; the pad test skips those when it
    // checks that ids are unique.
    int id = 0;
    juce::String text, parent;
    bool enabled = false, ticked = false, header = false, submenu = false;
    // True on every entry collectMenu records; only entryIn's not-found result sets it false, so
    // tests can assert on `.found` without testing for an empty text.
    bool found = true;
};

// Walks the menu depth first, so each submenu's items follow its own entry in menu order.
// Separators are dropped. The submenu's text becomes the parent of its children, so titles that
// carry a depth, such as "LFO 1   (+30 %)", are the parent keys tests must use.
void collectMenu (const juce::PopupMenu& menu, const juce::String& parent, std::vector<MenuEntry>& out)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        // The aggregate order matches the MenuEntry fields, ending with found set to true.
        out.push_back ({item.itemID, item.text, parent, item.isEnabled, item.isTicked, item.isSectionHeader,
                        item.subMenu != nullptr, true});
        if (item.subMenu != nullptr)
            collectMenu (*item.subMenu, item.text, out);
    }
}

// The top level gets an empty parent, which is what tests pass as `{}` to entryIn.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;
    collectMenu (menu, {}, out);
    return out;
}

// The entry under that parent with that text; one with found false when there is none.
MenuEntry entryIn (const std::vector<MenuEntry>& entries, const juce::String& parent, const juce::String& text)
{
    // Returns the first match in menu order, so when the same parent and text appear in both pad
    // sections, the X section's entry wins.
    for (const auto& e : entries)
        if (e.parent == parent && e.text == text)
            return e;
    MenuEntry none;
    none.found = false;
    return none;
}

// Maps a plain source name to its index, or returns -1. A submenu title that carries a depth
// suffix does not match.
int sourceNamed (const juce::String& name)
{
    for (int s = 0; s < velmora::kModulationSourceCount; ++s)
        if (name == velmora::ModulationSourceNames[(size_t) s])
            return s;
    return -1;
}

// "+35 %" -> 0.35, "Off" -> 0.
float depthOfItem (const juce::String& text)
{
    // Only the text before the first space is parsed, so "-25 %" gives -0.25. Any other text
    // without a leading number would give 0, the same as "Off".
    return text == "Off" ? 0.0f : (float) text.upToFirstOccurrenceOf (" ", false, false).getIntValue() / 100.0f;
}

struct ParameterMenus : ::testing::Test
{
    // A new Uuid per fixture keeps each test's map file apart from other runs and from the user's
    // own settings.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("velmora-menus-" + juce::Uuid().toString());
    // Read and advanced by the processor's clock lambda: the first read gives 1000, the next 2000,
    // and so on.
    double nowMs = 0.0;
    std::unique_ptr<OpenEditor> open;
    // Each menu the editor presents, paired with the callback that would receive the chosen item
    // id. Calling the callback stands in for a user's pick.
    std::vector<std::pair<juce::PopupMenu, std::function<void (int)>>> shown;

    void SetUp() override
    {
        // The map file sits inside this folder, so the folder must exist before the processor
        // first saves.
        ASSERT_TRUE (folder.createDirectory());
        // The standalone program opens no MIDI inputs of its own for learning.
        open = std::make_unique<OpenEditor> (juce::AudioProcessor::wrapperType_Standalone,
                                             [this] (VelmoraProcessor& p)
                                             {
                                                 // Pointing the map at the temp folder means every
                                                 // learn or clear in a test writes there, which the
                                                 // result tests read back.
                                                 p.ccMap.settingsFile = mapFile();
                                                 // Each edit lies far from the last, so none merges
                                                 // with the one before into a single undo step.
                                                 p.setClock ([this] { return nowMs += 1000.0; });
                                                 // Starts every test with no parameter mapped to a
                                                 // CC. The lookup table is rebuilt so it agrees with
                                                 // the cleared array.
                                                 p.ccMap.paramToCc.fill (-1);
                                                 p.ccMap.rebuildCcTable();
                                             });
        // Set after construction, so this replaces whatever popup presenter the editor would
        // normally use for every menu shown from here on.
        editor().presentMenu = [this] (const juce::PopupMenu& menu, std::function<void (int)> chosen)
        { shown.emplace_back (menu, std::move (chosen)); };
    }
    void TearDown() override
    {
        // The editor and processor go before the folder is deleted, so nothing still holds the map
        // file.
        open.reset();
        folder.deleteRecursively();
    }

    juce::File mapFile() const { return folder.getChildFile ("midimap.settings"); }
    VelmoraEditor& editor() const { return *open->editor; }
    VelmoraProcessor& processor() const { return *open->processor; }
    velmora::ModulationState& modulation() const { return processor().modulation; }
    int indexOf (const juce::String& id) const { return processor().ccMap.indexOfParameter (id); }

    // Arms learning for the id, then feeds one block holding a controller message on channel 1
    // with value 64. tick() must run before the assert finds the mapping in paramToCc.
    void learn (const juce::String& id, int controller)
    {
        auto& map = processor().ccMap;
        map.armLearn (id);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 64), 0);
        map.handleBlockMidi (midi);
        map.tick();
        ASSERT_EQ (map.paramToCc[(size_t) indexOf (id)], controller);
    }

    // Ids of float parameters of registered sliders, in registry order.
    std::vector<juce::String> sliderParameters() const
    {
        // Duplicates are skipped because a parameter can have several registered sliders. Only
        // float parameters count, so choice and bool parameters are left out.
        std::vector<juce::String> ids;
        for (const auto& [component, id] : editor().controlRegistry)
            if (dynamic_cast<MidiSlider*> (component) != nullptr
                && dynamic_cast<juce::AudioParameterFloat*> (processor().parameters.getParameter (id)) != nullptr
                && std::find (ids.begin(), ids.end(), id) == ids.end())
                ids.push_back (id);
        return ids;
    }
    // Returns the first registered MidiSlider for the id in registry order, or null when the id
    // has none.
    MidiSlider* sliderOf (const juce::String& id) const
    {
        for (const auto& [component, registered] : editor().controlRegistry)
            if (registered == id)
                if (auto* slider = dynamic_cast<MidiSlider*> (component))
                    return slider;
        return nullptr;
    }
};
} // namespace

TEST_F (ParameterMenus, EveryModulationItemRoutesItsSourceAtItsDepthAndOffRemoves)
{
    // Entries are collected once, before any route exists, so every source submenu has its plain
    // name as parent and sourceNamed resolves it.
    const auto entries = entriesOf (editor().buildParameterMenu ("cutoff"));
    std::set<int> seen;
    int routed = 0;
    for (const auto& e : entries)
    {
        // Headers, submenu entries and the MIDI items below kModulateBase are skipped, leaving
        // only the depth items and each source's Off.
        if (e.header || e.submenu || e.id < VelmoraEditor::kModulateBase)
            continue;
        const int source = sourceNamed (e.parent);
        ASSERT_GE (source, 0) << e.text;
        EXPECT_TRUE (seen.insert (e.id).second) << "duplicate id " << e.id;
        // Without a route, a source's Off item is disabled (see SubmenusShowTheCurrentDepth).
        // Setting some depth first means choosing Off really has to remove a route for the zero
        // check to pass.
        if (e.text == "Off")
            editor().parameterMenuChosen ("cutoff", source * 300 + 1000 + 100 + 35); // something to turn off
        editor().parameterMenuChosen ("cutoff", e.id);
        // Each pick replaces the earlier depth for that source, so after every item the stored
        // depth must equal the one the item's text names. The res check shows routes never leak
        // onto another parameter.
        EXPECT_FLOAT_EQ (modulation().routeDepth ("cutoff", source), depthOfItem (e.text)) << e.parent << " " << e.text;
        EXPECT_FLOAT_EQ (modulation().routeDepth ("res", source), 0.0f);
        ++routed;
    }
    // Expects 153 items: 9 source submenus of 17 items each, counting each Off.
    EXPECT_EQ (routed, 9 * 17);
    // Off is the last item visited in every submenu, so after the loop each source's final action
    // was a removal.
    EXPECT_TRUE (modulation().routes.empty()) << "every source ends with Off";
}

TEST_F (ParameterMenus, SubmenusShowTheCurrentDepth)
{
    {
        SCOPED_TRACE ("no route");
        const auto entries = entriesOf (editor().buildParameterMenu ("cutoff"));
        // Without a route, the source's top-level entry carries only its plain name.
        ASSERT_TRUE (entryIn (entries, {}, "LFO 1").found);
        for (const auto& e : entries)
        {
            EXPECT_FALSE (e.ticked) << e.parent << " " << e.text;
            if (e.text == "Off")
            {
                EXPECT_FALSE (e.enabled);
            }
        }
    }
    {
        SCOPED_TRACE ("0.3 from LFO 1");
        // Source 0 is the one the menu titles "LFO 1". A depth of 0.3 makes its title "+30 %" and
        // ticks it.
        modulation().setRoute ("cutoff", 0, 0.3f);
        const auto entries = entriesOf (editor().buildParameterMenu ("cutoff"));
        const auto title = entryIn (entries, {}, "LFO 1   (+30 %)");
        ASSERT_TRUE (title.found);
        EXPECT_TRUE (title.ticked);
        EXPECT_FALSE (entryIn (entries, {}, "LFO 1").found);
        // Only the routed source's Off is enabled. Other sources, such as LFO 2, still have
        // nothing to remove.
        EXPECT_TRUE (entryIn (entries, title.text, "Off").enabled);
        EXPECT_FALSE (entryIn (entries, "LFO 2", "Off").enabled);
        for (const auto& e : entries)
            if (e.parent == title.text)
            {
                // A depth of +30 % matches no item inside the titled submenu, so none of them is
                // ticked even though the title is.
                EXPECT_FALSE (e.ticked) << e.text;
            }
    }
    {
        SCOPED_TRACE ("-0.35 from VELO");
        modulation().setRoute ("cutoff", 8, -0.35f);
        const auto entries = entriesOf (editor().buildParameterMenu ("cutoff"));
        // Source 8, VELO, at -0.35 lands on an exact item, so both the title and the "-35 %" item
        // show it.
        EXPECT_TRUE (entryIn (entries, "VELO   (-35 %)", "-35 %").ticked);
    }
}

TEST_F (ParameterMenus, SourceParametersChoicesAndTogglesHaveNoModulateMenu)
{
    // Covers modulation-source rates, a choice and a toggle. None of these may be a modulation
    // target, but each still gets the MIDI items.
    for (const char* id : {"lfo1_rate", "tide_rate", "dice_rate", "filter_type", "lefty"})
    {
        SCOPED_TRACE (id);
        ASSERT_NE (processor().parameters.getParameter (id), nullptr);
        const auto entries = entriesOf (editor().buildParameterMenu (id));
        for (const auto& e : entries)
        {
            EXPECT_LT (e.id, VelmoraEditor::kModulateBase) << e.text;
            EXPECT_FALSE (e.text.startsWith ("MODULATE"));
        }
        EXPECT_TRUE (entryIn (entries, {}, "MIDI: not mapped").found);
        EXPECT_TRUE (entryIn (entries, {}, "MIDI Learn...").found);
    }
    const auto cutoff = entriesOf (editor().buildParameterMenu ("cutoff"));
    EXPECT_TRUE (entryIn (cutoff, {}, "MODULATE  CUTOFF").found);
    // An empty parameter id builds an empty menu.
    EXPECT_TRUE (entriesOf (editor().buildParameterMenu ({})).empty());
}

TEST_F (ParameterMenus, TheHeaderNamesTheLearnedControllerAndClearingNeedsOne)
{
    auto entries = entriesOf (editor().buildParameterMenu ("res"));
    // Clearing one mapping needs this parameter to have a controller, but clearing all is offered
    // even when nothing is mapped.
    EXPECT_FALSE (entryIn (entries, {}, "Clear mapping").enabled);
    EXPECT_TRUE (entryIn (entries, {}, "Clear ALL MIDI mappings").enabled);

    learn ("res", 74);
    entries = entriesOf (editor().buildParameterMenu ("res"));
    // Once learned, the header names the controller number in place of the not-mapped text.
    EXPECT_TRUE (entryIn (entries, {}, "MIDI CC 74").found);
    EXPECT_FALSE (entryIn (entries, {}, "MIDI: not mapped").found);
    EXPECT_TRUE (entryIn (entries, {}, "Clear mapping").enabled);
}

TEST_F (ParameterMenus, PadMenuKeepsTheAxesApart)
{
    // Source 6, which the menu calls "OSC A", is routed only to the Y parameter at +50 %. Its Y
    // submenu title therefore differs from the X one.
    modulation().setRoute ("res", 6, 0.5f);
    // The filter type is set by its plain value, converted to the host's 0..1 range. Plain 2 is
    // the type the menu must tick, "Clean".
    processor().parameters.getParameter ("filter_type")->setValueNotifyingHost (
        processor().parameters.getParameter ("filter_type")->convertTo0to1 (2.0f));
    const auto entries = entriesOf (editor().buildFilterPadMenu ("cutoff", "res"));

    // Item ids are unique over the whole menu, and the Y section lies clear of X and the filter types.
    std::set<int> ids;
    for (const auto& e : entries)
        if (e.id != 0)
        {
            EXPECT_TRUE (ids.insert (e.id).second) << "duplicate id " << e.id << " " << e.text;
        }
    EXPECT_TRUE (entryIn (entries, {}, "Clean").ticked);
    EXPECT_FALSE (entryIn (entries, {}, "Ladder 24").ticked);
    EXPECT_TRUE (entryIn (entries, {}, "X  -  CUTOFF").found);
    EXPECT_TRUE (entryIn (entries, {}, "Y  -  RES").found);

    // The X section's items come first: the first of each source submenu title is X's.
    std::map<juce::String, int> firstOf;
    // Keys join parent and text. Because the X section comes first in the flattened menu, the
    // first id seen for a key belongs to X.
    for (const auto& e : entries)
        if (!e.parent.isEmpty() && firstOf.count (e.parent + e.text) == 0)
            firstOf[e.parent + e.text] = e.id;
    const auto choose = [&] (int id) { editor().filterPadMenuChosen ("cutoff", "res", id); };

    // Gives cutoff a route from OSC A at +100 %, while res keeps its separate +50 % route from the
    // same source.
    choose (firstOf.at ("OSC A+100 %"));
    EXPECT_FLOAT_EQ (modulation().routeDepth ("cutoff", 6), 1.0f);
    EXPECT_FLOAT_EQ (modulation().routeDepth ("res", 6), 0.5f);
    // Both sections have OSC B and VELO submenus under the same plain titles, so the ids below
    // kPadYModulateBase pick out the X section. Ending on Off leaves depth 0 for each.
    for (const char* source : {"OSC B", "VELO"})
        for (const auto& e : entries)
            if (e.parent == source && e.id < VelmoraEditor::kPadYModulateBase)
            {
                const int s = sourceNamed (source);
                choose (e.id);
                EXPECT_FLOAT_EQ (modulation().routeDepth ("cutoff", s), depthOfItem (e.text)) << source << " " << e.text;
                EXPECT_FLOAT_EQ (modulation().routeDepth ("res", s), 0.0f);
            }
    // The Y section's "Off" of OSC A (its title shows the route) removes Y's route only.
    const auto yOff = entryIn (entries, "OSC A   (+50 %)", "Off");
    ASSERT_TRUE (yOff.found);
    EXPECT_GE (yOff.id, VelmoraEditor::kPadYModulateBase);
    choose (yOff.id);
    EXPECT_FLOAT_EQ (modulation().routeDepth ("res", 6), 0.0f);
    EXPECT_FLOAT_EQ (modulation().routeDepth ("cutoff", 6), 1.0f);

    // Filter-type items are offset from kFilterTypeItems; the item at +3 sets the plain value 3.
    choose (VelmoraEditor::kFilterTypeItems + 3);
    EXPECT_EQ (open->plain ("filter_type"), 3.0f);
    // In the pad menu, item 2 arms learning for the Y parameter. In the single-parameter menu the
    // same id clears that parameter's mapping.
    choose (2);
    EXPECT_EQ (processor().ccMap.learnTarget.load(), indexOf ("res"));

    // No filter section off the cutoff, and the id itself titles an axis without a parameter.
    const auto other = entriesOf (editor().buildFilterPadMenu ("res", "no_such_id"));
    EXPECT_FALSE (entryIn (other, {}, "FILTER").found);
    EXPECT_TRUE (entryIn (other, {}, "Y  -  no_such_id").found);
}

TEST_F (ParameterMenus, ResultsLearnAndClearOnlyThroughTheMap)
{
    learn ("cutoff", 74);
    learn ("res", 71);
    processor().ccMap.deviceNames.add ("Keys");
    // Learning has already written the map file.
    ASSERT_TRUE (mapFile().loadFileAsString().contains ("cutoff"));

    // Item 2 of a parameter's own menu clears only that parameter's controller, leaving res mapped
    // and saved.
    editor().parameterMenuChosen ("cutoff", 2);
    EXPECT_EQ (processor().ccMap.paramToCc[(size_t) indexOf ("cutoff")], -1);
    EXPECT_EQ (processor().ccMap.paramToCc[(size_t) indexOf ("res")], 71);
    // The quoted form matches the id as a whole string value. A bare "res" would also match other
    // words in the file.
    EXPECT_FALSE (mapFile().loadFileAsString().contains ("\"cutoff\""));
    EXPECT_TRUE (mapFile().loadFileAsString().contains ("\"res\""));

    // Item 1 arms learning and item 3 clears everything. Clearing all also disarms learning, drops
    // the device names added earlier and rewrites the file.
    editor().parameterMenuChosen ("res", 1);
    EXPECT_EQ (processor().ccMap.learnTarget.load(), indexOf ("res"));
    editor().parameterMenuChosen ("res", 3);
    EXPECT_EQ (processor().ccMap.paramToCc[(size_t) indexOf ("res")], -1);
    EXPECT_EQ (processor().ccMap.learnTarget.load(), -1);
    EXPECT_TRUE (processor().ccMap.deviceNames.isEmpty());
    EXPECT_FALSE (mapFile().loadFileAsString().contains ("\"res\""));

    // Ids the map cannot hold change nothing.
    learn ("res", 71);
    // An id the map does not know neither arms learning nor clears another parameter's mapping.
    editor().parameterMenuChosen ("no_such_id", 1);
    editor().parameterMenuChosen ("no_such_id", 2);
    EXPECT_EQ (processor().ccMap.learnTarget.load(), -1);
    EXPECT_EQ (processor().ccMap.paramToCc[(size_t) indexOf ("res")], 71);
    const auto& all = processor().getParameters();
    // Runs only when the processor has more parameters than the map can hold. The first parameter
    // past that limit can't be learned, and its menu still shows it as unmapped.
    if (all.size() > quorin::MidiCcMap::kMaxParameters)
    {
        const auto late = dynamic_cast<juce::RangedAudioParameter*> (all[quorin::MidiCcMap::kMaxParameters])->paramID;
        editor().parameterMenuChosen (late, 1);
        EXPECT_EQ (processor().ccMap.learnTarget.load(), -1);
        EXPECT_TRUE (entryIn (entriesOf (editor().buildParameterMenu (late)), {}, "MIDI: not mapped").found);
    }
}

TEST_F (ParameterMenus, AResultAfterTheEditorIsGoneDoesNothing)
{
    editor().showParameterMenu ("cutoff");
    editor().showFilterPadMenu ("cutoff", "res");
    editor().showLfoSyncShapeMenu();
    ASSERT_EQ (shown.size(), 3u);
    // Mirrors the host's order: the processor is told the editor is going before the editor is
    // destroyed. The callbacks saved earlier must then change nothing.
    open->processor->editorBeingDeleted (open->editor.get());
    open->editor.reset();

    shown[0].second (1);
    // With an editor present, this id would set a modulation route.
    shown[0].second (VelmoraEditor::kModulateBase + 100 + 50);
    shown[1].second (2);
    shown[2].second (1);
    EXPECT_EQ (processor().ccMap.learnTarget.load(), -1);
    EXPECT_TRUE (processor().modulation.routes.empty());
}

TEST_F (ParameterMenus, ShownMenusActOnTheirResult)
{
    editor().showParameterMenu ("cutoff");
    ASSERT_EQ (shown.size(), 1u);
    // Result 0 means the menu was dismissed, so nothing changes.
    shown[0].second (0);
    EXPECT_TRUE (modulation().routes.empty());
    // This id yields a route from source 4 at -25 %, as the expectation confirms.
    shown[0].second (VelmoraEditor::kModulateBase + 100 + 300 * 4 - 25);
    EXPECT_FLOAT_EQ (modulation().routeDepth ("cutoff", 4), -0.25f);

    // A pad menu with one axis is that axis's own menu.
    editor().showFilterPadMenu ({}, "res");
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_TRUE (entryIn (entriesOf (shown[1].first), {}, "MODULATE  RES").found);
    EXPECT_FALSE (entryIn (entriesOf (shown[1].first), {}, "MIDI learn X...").found);
    // With neither axis, no menu is presented at all.
    editor().showFilterPadMenu ({}, {});
    EXPECT_EQ (shown.size(), 2u);
}

TEST_F (ParameterMenus, LfoMenuSetsSyncShapeAndLearnsTheRate)
{
    const auto entries = entriesOf (editor().buildLfoSyncShapeMenu());
    // LFO 1 and LFO 2 each have a Shape submenu and TIDE has none. All three have Sync. entryIn
    // picks the first Sync, which starts at "Free".
    EXPECT_EQ (std::count_if (entries.begin(), entries.end(), [] (const MenuEntry& e) { return e.text == "Shape"; }), 2);
    EXPECT_EQ (std::count_if (entries.begin(), entries.end(), [] (const MenuEntry& e) { return e.text == "Sync"; }), 3);
    EXPECT_TRUE (entryIn (entries, "Sync", "Free").ticked);

    editor().lfoSyncShapeMenuChosen (10000 + 100 + 4); // LFO 2 1/8
    editor().lfoSyncShapeMenuChosen (200 + 3);         // LFO 1 square
    editor().lfoSyncShapeMenuChosen (20000 + 100 + 10); // TIDE 8/1
    // These two ids fall outside any block that exists, so they must change nothing, and they must
    // not arm learning either.
    editor().lfoSyncShapeMenuChosen (20000 + 200 + 1);  // TIDE has no shape
    editor().lfoSyncShapeMenuChosen (30000 + 1);        // no fourth block
    EXPECT_EQ (open->plain ("lfo2_sync"), 4.0f);
    EXPECT_EQ (open->plain ("lfo1_shape"), 3.0f);
    EXPECT_EQ (open->plain ("tide_sync"), 10.0f);
    EXPECT_EQ (processor().ccMap.learnTarget.load(), -1);
    // The first item of TIDE's block arms learning for its rate.
    editor().lfoSyncShapeMenuChosen (20000 + 1);
    EXPECT_EQ (processor().ccMap.learnTarget.load(), indexOf ("tide_rate"));

    const auto after = entriesOf (editor().buildLfoSyncShapeMenu());
    int tickedSyncMenus = 0;
    for (const auto& e : after)
        tickedSyncMenus += e.text == "Sync" && e.ticked ? 1 : 0;
    // Exactly the two sync values moved away from where they started are ticked at submenu level.
    // LFO 1's sync stays as it began.
    EXPECT_EQ (tickedSyncMenus, 2);
    EXPECT_TRUE (entryIn (after, "Shape", "Square").ticked);
}

TEST_F (ParameterMenus, PadsScreensTilesAndTheRoutesListOpenTheirMenus)
{
    auto& e = editor();
    // Each case clears the captured menus and requires that its callback presents exactly one
    // menu, whose top level holds the expected text.
    const auto opens = [this] (const char* what, const std::function<void()>& call, const juce::String& expectedText)
    {
        SCOPED_TRACE (what);
        shown.clear();
        ASSERT_TRUE (call != nullptr);
        call();
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_TRUE (entryIn (entriesOf (shown[0].first), {}, expectedText).found);
    };
    opens ("pad axes", [&] { e.filterPad->onAxesMenu ("cutoff", "res"); }, "FILTER");
    opens ("pad knob", [&] { e.filterPad->onParameterMenu ("res"); }, "MODULATE  RES");
    opens ("filter screen", [&] { e.filterScreen->onAxesMenu ("cutoff", "res"); }, "X  -  CUTOFF");
    opens ("envelope screen node", [&] { e.envelopeScreen->onNodeMenu ("res", {}); }, "MODULATE  RES");
    opens ("OSC A screen", [&] { e.oscAScreen->onNodeMenu ("cutoff", "res"); }, "Y  -  RES");
    opens ("OSC B screen", [&] { e.oscBScreen->onNodeMenu ("cutoff", "res"); }, "Y  -  RES");
    opens ("noise screen", [&] { e.noiseScreen->onNodeMenu ("cutoff", "res"); }, "Y  -  RES");
    opens ("envelope graph", [&] { e.ampEnvGraph->onAxesMenu ("cutoff", "res"); }, "Y  -  RES");
    opens ("envelope graph knob", [&] { e.env2Graph->onParameterMenu ("res"); }, "MIDI Learn...");
    opens ("LFO 2 tile", [&] { e.lfo2Tile->onParameterMenu ("lfo2_rate"); }, "MIDI Learn...");
    opens ("dice tile", [&] { e.diceTile->onParameterMenu ("dice_rate"); }, "MIDI Learn...");
    opens ("motion screen", [&] { e.motionScreen->onMenu(); }, "TIDE");
    opens ("routes list", [&] { e.routesView->onOpen ("res"); }, "MODULATE  RES");

    // The screens show the live modulation of routed parameters only.
    EXPECT_LT (e.filterScreen->modulationGetter ("res"), 0.0f);
    e.setRoute ("res", 0, 0.5f);
    // The slot of the only route receives a live total, and every screen must report that same
    // value for res.
    modulation().liveTotal[(size_t) modulation().routes.front().slot] = 0.75f;
    for (auto* screen : std::initializer_list<velmora::lcd::LcdBase*>{e.filterScreen.get(), e.envelopeScreen.get(),
                                                                       e.oscAScreen.get(), e.noiseScreen.get()})
        EXPECT_FLOAT_EQ (screen->modulationGetter ("res"), 0.75f);
}

TEST_F (ParameterMenus, RightClicksOpenTheMenuOfTheRegisteredControlAbove)
{
    // A registered slider that shows its value in a text box.
    MidiSlider* slider = nullptr;
    juce::Component* textBox = nullptr;
    // Takes the first registered slider in registry order that has a Label child. The textBox
    // guard stops the search at later sliders.
    for (const auto& [component, id] : editor().controlRegistry)
        if (auto* s = dynamic_cast<MidiSlider*> (component); s != nullptr && textBox == nullptr)
            for (auto* child : s->getChildren())
                if (dynamic_cast<juce::Label*> (child) != nullptr)
                {
                    slider = s;
                    textBox = child;
                }
    ASSERT_NE (textBox, nullptr);

    // Builds a mouse event whose target and source are the clicked component and hands it straight
    // to the editor's mouseDown. No window is needed.
    const auto click = [&] (juce::Component& c, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        editor().mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {2.0f, 2.0f}, mods,
                                              1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {2.0f, 2.0f}, now, 1, false));
    };
    // A left click on the text box must not open a menu. The right click opens the menu of the
    // slider that holds the box.
    click (*textBox, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (shown.empty());
    click (*textBox, juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (shown.size(), 1u);
    const auto id = editor().controlRegistry.at (slider);
    const auto texts = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray t;
        for (const auto& e : entriesOf (menu))
            t.add (e.parent + "/" + e.text);
        return t;
    };
    EXPECT_TRUE (entryIn (entriesOf (shown[0].first), {}, "MIDI Learn...").found);
    // Comparing parent/text pairs confirms the presented menu matches the one built for that
    // slider's id.
    EXPECT_EQ (texts (shown[0].first), texts (editor().buildParameterMenu (id))) << "the menu of " << id;

    // An unregistered control (the sounds box) and the editor itself open none.
    click (editor().soundsBox, juce::ModifierKeys::rightButtonModifier);
    click (editor(), juce::ModifierKeys::rightButtonModifier);
    if (auto* channels = editor().midiChannelBox.get())
        click (*channels, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (shown.size(), 1u);
}

TEST_F (ParameterMenus, RoutesFromMenusTrimsAndElsewhereReachTheBadges)
{
    // The first float parameter that has a slider; a route to it should reach that slider's
    // badges.
    const auto id = sliderParameters().front();
    auto* slider = sliderOf (id);

    // A parameter may have more than one slider (the level has two): each of them shows the route.
    std::size_t slidersOfId = 0;
    for (const auto& [component, registered] : editor().controlRegistry)
        if (registered == id && dynamic_cast<MidiSlider*> (component) != nullptr)
            ++slidersOfId;

    // One setRoute call updates the slider's badge, the editor's list of badged sliders (one entry
    // per slider of the id) and a row in the routes view.
    editor().setRoute (id, 2, 0.5f);
    ASSERT_EQ (slider->badges.size(), 1u);
    EXPECT_EQ (slider->badges[0].source, 2);
    EXPECT_FLOAT_EQ (slider->badges[0].depth, 0.5f);
    ASSERT_EQ (editor().badgedSliders.size(), slidersOfId);
    for (const auto& entry : editor().badgedSliders)
        EXPECT_EQ (entry.id, id);
    ASSERT_EQ (editor().routesView->rows.size(), 1u);
    EXPECT_EQ (editor().routesView->rows[0].parameterId, id);

    // The trim clamps, and a trim to nothing removes.
    slider->trimCallback (2, 0.75f);
    EXPECT_FLOAT_EQ (modulation().routeDepth (id, 2), 1.0f);
    slider->trimCallback (2, -3.0f);
    EXPECT_FLOAT_EQ (modulation().routeDepth (id, 2), -1.0f);
    slider->trimCallback (2, 1.0f);
    EXPECT_TRUE (modulation().routes.empty());
    EXPECT_TRUE (slider->badges.empty());
    EXPECT_EQ (slider->combinedPos, -1.0f);
    EXPECT_TRUE (editor().badgedSliders.empty());
    EXPECT_TRUE (editor().routesView->rows.empty());

    // A change made elsewhere (an undo) shows on the timer's next look.
    processor().undo();
    EXPECT_TRUE (slider->badges.empty());
    editor().followRouteBadges();
    ASSERT_EQ (slider->badges.size(), 1u);
    EXPECT_FLOAT_EQ (slider->badges[0].depth, -1.0f);

    // Live values: each badge its route's own, the slider the first route's total.
    editor().setRoute (id, 7, -0.25f);
    ASSERT_EQ (slider->badges.size(), 2u);
    modulation().liveOwn[slider->badges[0].slot] = 0.2f;
    modulation().liveOwn[slider->badges[1].slot] = 0.7f;
    modulation().liveTotal[slider->badges[0].slot] = 0.4f;
    modulation().liveTotal[slider->badges[1].slot] = 0.9f;
    editor().followRouteBadges();
    EXPECT_FLOAT_EQ (slider->badges[0].live, 0.2f);
    EXPECT_FLOAT_EQ (slider->badges[1].live, 0.7f);
    EXPECT_FLOAT_EQ (slider->combinedPos, 0.4f);

    // The routes list's remove is one undo step.
    editor().routesView->onRemove (id, 7);
    EXPECT_EQ (slider->badges.size(), 1u);
    processor().undo();
    editor().followRouteBadges();
    EXPECT_EQ (slider->badges.size(), 2u);
}

TEST_F (ParameterMenus, NoFortyNinthRoute)
{
    const auto ids = sliderParameters();
    ASSERT_GT (ids.size(), 49u);
    // Fills every route slot with distinct parameters, cycling sources 0 to 8 at depth 0.1.
    for (size_t i = 0; i < (size_t) velmora::kMaxModRoutes; ++i)
        editor().setRoute (ids[i], (int) i % 9, 0.1f);
    ASSERT_EQ (modulation().routes.size(), (size_t) velmora::kMaxModRoutes);
    // With the table full, neither a menu route nor a trim on this slider may add a forty-ninth
    // route, and no badge or row appears.
    editor().setRoute (ids[48], 0, 0.5f);
    if (auto* slider = sliderOf (ids[48]))
        slider->trimCallback (1, 0.5f);
    EXPECT_EQ (modulation().routes.size(), (size_t) velmora::kMaxModRoutes);
    EXPECT_EQ (modulation().routeDepth (ids[48], 0), 0.0f);
    EXPECT_EQ (editor().routesView->rows.size(), (size_t) velmora::kMaxModRoutes);
    EXPECT_EQ (sliderOf (ids[48])->badges.size(), 0u);
}

TEST_F (ParameterMenus, RoutesSummaryTexts)
{
    // With no routes, both summaries show the same hint text.
    EXPECT_EQ (editor().routesSummary(), "no mod routes  -  right-click a knob");
    EXPECT_EQ (editor().motionScreen->routeSummary(), "no mod routes  -  right-click a knob");
    // Halves round to the even neighbour; names stop at 12 characters.
    editor().setRoute ("cutoff", 0, 0.125f);
    editor().setRoute ("res", 8, -0.375f);
    editor().setRoute ("lfo1_rate", 5, 0.5f);
    const auto arrow = juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92"));
    // Asks for up to 100 characters of the parameter's name, then cuts it to 12 to match the
    // summary.
    const auto lfoName = processor().parameters.getParameter ("lfo1_rate")->getName (100);
    ASSERT_GT (lfoName.length(), 0);
    EXPECT_EQ (editor().routesSummary(), "LFO 1" + arrow + "Cutoff +12%   VELO" + arrow + "Res -38%   DICE" + arrow
                                             + lfoName.substring (0, 12) + " +50%");
}

TEST_F (ParameterMenus, SeededRandomizeRoutesEachParameterOfASectionOnceAndIsOneUndo)
{
    if constexpr (velmora::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition has no effects rack";
    int section = -1;
    // Picks the first rack section that has exactly five parameters.
    for (int k = 0; k < velmora::EditorAreas::kRackSections && section < 0; ++k)
        if (editor().effectsSectionParameters (k).size() == 5)
            section = k;
    ASSERT_GE (section, 0) << "a section of five parameters";
    const auto ids = editor().effectsSectionParameters (section);

    auto entries = entriesOf (editor().buildEffectsSectionMenu (section));
    EXPECT_TRUE (entryIn (entries, {}, editor().rack[(size_t) section].title + "  MODULATION").found);
    EXPECT_FALSE (entryIn (entries, {}, "Remove all Modulation").enabled);
    // A route outside the section does not enable the section's remove item.
    editor().setRoute ("cutoff", 3, 0.2f); // outside the section
    EXPECT_FALSE (entryIn (entriesOf (editor().buildEffectsSectionMenu (section)), {}, "Remove all Modulation").enabled);

    // Installs a seeded generator so item 1 draws the same way each time. The pointer is cleared
    // before the local Random goes out of scope. The lambda then gathers every non-zero depth over
    // the section's parameters and the 9 sources.
    const auto randomize = [&] (juce::int64 seed)
    {
        juce::Random random (seed);
        editor().modulationRandom = &random;
        editor().effectsSectionMenuChosen (section, 1);
        editor().modulationRandom = nullptr;
        std::vector<std::pair<int, float>> made;
        for (const auto& id : ids)
            for (int s = 0; s < 9; ++s)
                if (const auto d = modulation().routeDepth (id, s); d != 0.0f)
                    made.emplace_back (s, d);
        return made;
    };
    const auto first = randomize (7);
    ASSERT_EQ (first.size(), ids.size()) << "one route per parameter";
    for (const auto& [source, depth] : first)
        EXPECT_NE (std::set<int> ({10, 15, 25, 35, 50}).count (juce::roundToInt (std::abs (depth) * 100.0f)), 0u);
    // One route per section parameter, plus the cutoff route that lies outside the section.
    EXPECT_EQ (modulation().routes.size(), ids.size() + 1);
    // The same seed gives identical routes, showing the second randomize replaced the first rather
    // than adding to it.
    EXPECT_EQ (randomize (7), first) << "a second randomize replaces the first, drawing alike";
    EXPECT_TRUE (entryIn (entriesOf (editor().buildEffectsSectionMenu (section)), {}, "Remove all Modulation").enabled);

    // The repeat changed nothing, so it left no step of its own.
    processor().undo();
    // One undo takes away the whole randomize and leaves only the cutoff route.
    EXPECT_EQ (modulation().routes.size(), 1u) << "the randomize is one undo step";

    processor().redo();
    // Item 2 removes only the section's routes, so the outside cutoff route survives. A later undo
    // brings the section's routes back.
    editor().effectsSectionMenuChosen (section, 2);
    EXPECT_EQ (modulation().routes.size(), 1u);
    EXPECT_FLOAT_EQ (modulation().routeDepth ("cutoff", 3), 0.2f);
    processor().undo();
    EXPECT_EQ (modulation().routes.size(), ids.size() + 1);

    // With every slider of the section hidden there is no menu.
    for (const auto& [component, id] : editor().controlRegistry)
        if (std::find (ids.begin(), ids.end(), id) != ids.end())
            component->setVisible (false);
    // Hiding every slider of the section leaves a menu with no items.
    EXPECT_EQ (editor().buildEffectsSectionMenu (section).getNumItems(), 0);
}

TEST_F (ParameterMenus, RightClickOnARackTitleOpensItsSectionMenu)
{
    if constexpr (velmora::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition has no effects rack";
    int section = -1;
    for (int k = 0; k < velmora::EditorAreas::kRackSections && section < 0; ++k)
        if (!editor().effectsSectionParameters (k).empty())
            section = k;
    ASSERT_GE (section, 0);
    const auto area = editor().areas.rackArea[(size_t) section];
    const auto title = editor().rack[(size_t) section].title;

    // A point 20 right and 10 down from the section's top-left lies on its title and opens the
    // section menu.
    editor().contentPopupClick (area.getPosition() + juce::Point<int> (20, 10));
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_TRUE (entryIn (entriesOf (shown[0].first), {}, title + "  MODULATION").found);
    // These points, 13 from the left, 32 down (or the area's height if smaller) and 30 from the
    // right edge, fall outside the title hit area.
    EXPECT_EQ (editor().effectsSectionTitleAt (area.getPosition() + juce::Point<int> (13, 10)), -1);
    EXPECT_EQ (editor().effectsSectionTitleAt (area.getPosition() + juce::Point<int> (20, std::min (area.getHeight(), 32))), -1);
    EXPECT_EQ (editor().effectsSectionTitleAt (area.getPosition() + juce::Point<int> (area.getWidth() - 30, 10)), -1);

    // Choosing item 1 from the presented menu gives one route per section parameter.
    shown[0].second (1);
    EXPECT_EQ (modulation().routes.size(), editor().effectsSectionParameters (section).size());
}

// The right click through a real window: the framework hands the text box's click to the
// listeners of the slider that holds it.
TEST (ParameterMenusWindow, ARightClickOnASlidersTextBoxOpensTheSlidersMenu)
{
    // Needs a real display and window peer, because the click must pass through the framework's
    // own mouse dispatch.
    if (!velmora::test::hasDisplay())
        GTEST_SKIP() << "needs a display";
    // Keeps X errors from ending the test, as the window is created and removed on a live server.
    velmora::test::ignoreXErrors();
    OpenEditor open (juce::AudioProcessor::wrapperType_Standalone);
    auto& editor = *open.editor;
    std::vector<juce::PopupMenu> shown;
    editor.presentMenu = [&shown] (const juce::PopupMenu& menu, std::function<void (int)>) { shown.push_back (menu); };

    // Putting the editor on the desktop is what creates the peer that mouse events are fed into.
    editor.addToDesktop (0);
    editor.setVisible (true);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    velmora::test::dispatchPendingMessages();
    MidiSlider* slider = nullptr;
    juce::Component* textBox = nullptr;
    // A text box the window really shows at its centre: the registry's order follows addresses, and
    // some registered sliders sit outside the canvas in this edition.
    const auto clickable = [peer] (juce::Component& box)
    {
        // Hit-tests the box's centre through the peer's component, so a box covered by another
        // component, or lying outside the canvas, is not chosen.
        const auto at = peer->getComponent().getLocalPoint (&box, box.getLocalBounds().getCentre());
        auto* hit = peer->getComponent().getComponentAt (at);
        return hit == &box || box.isParentOf (hit);
    };
    for (const auto& [component, id] : editor.controlRegistry)
        if (auto* s = dynamic_cast<MidiSlider*> (component); s != nullptr && s->isShowing() && textBox == nullptr)
            for (auto* child : s->getChildren())
                if (dynamic_cast<juce::Label*> (child) != nullptr && child->isVisible() && clickable (*child))
                {
                    slider = s;
                    textBox = child;
                }
    ASSERT_NE (textBox, nullptr);

    const auto clickAt = [peer] (juce::Component& target, juce::ModifierKeys button)
    {
        // Sends the press, then a release 5 ms later, at the target's centre, and dispatches
        // pending messages so any menu work queued by the click runs before the checks.
        const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, button, 1.0f, 0.0f, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 1.0f, 0.0f, now + 5);
        velmora::test::dispatchPendingMessages();
    };
    // The right click comes first: a left click opens the text box's editor, whose focus changes
    // arrive from the X server whenever they do and can take the editor away under a later click.
    clickAt (*textBox, juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (shown.size(), 1u);
    // The menu's entry count must match the menu built for the slider's registered id.
    EXPECT_EQ (entriesOf (shown[0]).size(), entriesOf (editor.buildParameterMenu (editor.controlRegistry.at (slider))).size());
    // A left click on the text box, and a right click on the unregistered sounds box, present no
    // further menu.
    clickAt (*textBox, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (shown.size(), 1u);
    clickAt (editor.soundsBox, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (shown.size(), 1u);
    editor.removeFromDesktop();
}

TEST_F (ParameterMenus, AHeaderRightClickOpensTheProductMenuOnTheWordmarkOrAnywhereInAPlugin)
{
    const auto productMenu = [] (VelmoraEditor& e)
    {
        juce::StringArray t;
        for (const auto& entry : entriesOf (e.buildProductMenu()))
            t.add (entry.text);
        return t;
    };
    const auto textsOf = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray t;
        for (const auto& entry : entriesOf (menu))
            t.add (entry.text);
        return t;
    };
    const auto wordmark = velmora::makeWordmarkLayout();
    // One point sits at the centre of the wordmark's text, and another 3 px up and left of the
    // logo's top-left, inside its 4 px growth.
    const auto onText = wordmark.textArea.getCentre().roundToInt();
    const auto nearMark = (wordmark.markArea.getTopLeft() - juce::Point<float> (3.0f, 3.0f)).roundToInt();

    // The program: only the wordmark (its logo grown by 4, its text by 6) opens it.
    editor().contentPopupClick ({700, 40});
    editor().contentPopupClick ({onText.x, 81});
    EXPECT_TRUE (shown.empty());
    editor().contentPopupClick (onText);
    editor().contentPopupClick (nearMark);
    ASSERT_EQ (shown.size(), 2u);
    // The first menu presented holds the same texts as a freshly built product menu.
    EXPECT_EQ (textsOf (shown[0].first), productMenu (editor()));

    // A plug-in: any click on the header.
    OpenEditor plugin (juce::AudioProcessor::wrapperType_VST3);
    std::vector<juce::PopupMenu> pluginMenus;
    plugin.editor->presentMenu = [&pluginMenus] (const juce::PopupMenu& menu, std::function<void (int)>)
    { pluginMenus.push_back (menu); };
    // In the plug-in, a header point well off the wordmark opens the product menu, while y 81 lies
    // outside the header and opens nothing.
    plugin.editor->contentPopupClick ({700, 40});
    plugin.editor->contentPopupClick ({700, 81});
    ASSERT_EQ (pluginMenus.size(), 1u);
    EXPECT_EQ (textsOf (pluginMenus[0]), productMenu (*plugin.editor));
}

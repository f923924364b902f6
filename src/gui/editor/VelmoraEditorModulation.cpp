// The right-click menus of the parameter controls, pads and screens: modulation routes at fixed
// depths, MIDI learn and the clearing of learned controllers.
#include "gui/editor/VelmoraEditor.h"

#include "gui/look/EnvGraph.h"
#include "gui/look/EnvLcd.h"
#include "gui/look/FilterLcd.h"
#include "gui/look/MotionLcd.h"
#include "gui/look/NoiseLcd.h"
#include "gui/look/OscEnvLcd.h"
#include "gui/look/EngineLcd.h"
#include "gui/look/RoutesView.h"
#include "gui/look/SourceTiles.h"
#include "gui/look/XyPad.h"
#include "processor/VelmoraProcessor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace modulationMenus
{
// Each depth step becomes item base + 300·source + 100 + depth, and Off is base + 300·source +
// 250. For example, source 2 at −25 % is base + 675. Decoding gives 675 / 300 = 2 and 675 % 300 =
// 75, so the depth is (75 − 100) / 100 = −0.25.
constexpr int kDepthSteps[] = {100, 75, 50, 35, 25, 15, 10, 5, -5, -10, -15, -25, -35, -50, -75, -100};
constexpr int kSourceStride = 300;
constexpr int kDepthOffset = 100;
constexpr int kOffOffset = 250;
// With a base of 0 this is 8·300 + 250 = 2650, the Off item of the ninth stride block. Decoding
// rejects anything past it.
constexpr int kModulateSpan = 8 * kSourceStride + kOffOffset; // the last item past a base

constexpr const char* kFilterTypeNames[] = {"Ladder 24", "Ladder 12", "Clean", "OTA 24"};
constexpr const char* kSyncNames[] = {"Free", "1/1", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T", "2/1", "4/1", "8/1"};
constexpr const char* kShapeNames[] = {"Sine", "Triangle", "Saw", "Square", "Sample & hold"};

struct MotionBlock
{
    const char* title;
    const char* sync;
    const char* shape; // null: the block has no shape menu
    const char* rate;
};
constexpr MotionBlock kMotionBlocks[] = {{"LFO 1", "lfo1_sync", "lfo1_shape", "lfo1_rate"},
                                         {"LFO 2", "lfo2_sync", "lfo2_shape", "lfo2_rate"},
                                         {"TIDE", "tide_sync", nullptr, "tide_rate"}};

// Percent, rounded half to even as the menus tick and the summary prints.
int percentOf (float depth)
{
    // std::nearbyint follows the current rounding mode, which is nearest-even by default. So 0.125
    // becomes 12, and a depth ticks a step only when its percent equals that step exactly.
    return (int) std::nearbyint ((double) depth * 100.0);
}

juce::String signedPercent (int percent)
{
    // Only positive values get a "+". Zero prints as "0", and negative values already carry their
    // own minus sign.
    return (percent > 0 ? "+" : "") + juce::String (percent);
}

struct DecodedRoute
{
    int source = 0;
    float depth = 0.0f;
};

// A modulation item relative to its menu section's base; nothing outside the section.
std::optional<DecodedRoute> decodeModulationItem (int item, int base)
{
    // Trace: item = base + 250 gives b = 250 and c = 250, so the result is source 0 with depth 0
    // (Off). Item = base + 400 gives source 1 with depth 0.
    const int b = item - base;
    if (b < 0 || b > kModulateSpan)
        return std::nullopt;
    const int c = b % kSourceStride;
    return DecodedRoute{b / kSourceStride, c == kOffOffset ? 0.0f : (float) (c - kDepthOffset) / 100.0f};
}

bool isUnmodulatedPrefix (const juce::String& id)
{
    // Parameters whose ids start with these prefixes get no MODULATE section in the parameter
    // menu.
    return id.startsWith ("lfo") || id.startsWith ("tide") || id.startsWith ("dice");
}

// A choice set by a menu: through the parameter's range, the host told, no gesture.
void setPlainFromMenu (juce::RangedAudioParameter* parameter, float plain)
{
    // A null parameter is ignored. The plain value, such as a choice index, is mapped into 0..1
    // before the host is told.
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

int roundedPlain (juce::RangedAudioParameter* parameter)
{
    if (parameter == nullptr)
        return 0;
    // The normalised value is clamped before conversion, so the result is the plain value rounded
    // to the nearest integer.
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->getValue());
    return juce::roundToInt (parameter->convertFrom0to1 (normalised));
}
} // namespace modulationMenus

using namespace modulationMenus;

//==============================================================================
void VelmoraEditor::registerControl (juce::Component& control, const juce::String& parameterId)
{
    // added is true only the first time a component is registered. Registering again just rebinds
    // its id, so no second mouse listener is attached.
    const auto [entry, added] = controlRegistry.insert_or_assign (&control, parameterId);
    juce::ignoreUnused (entry);
    // The listener is attached for nested children too, so right-clicks on a control's child parts
    // also reach mouseDown.
    if (added)
        control.addMouseListener (this, true);
}

void VelmoraEditor::bindSlider (MidiSlider& slider, std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& slot,
                                const juce::String& id)
{
    // The old attachment is released first. If the id has no parameter, the slider is left
    // unattached, and setParameterDefault receives null.
    slot.reset();
    auto* parameter = parameterState().getParameter (id);
    if (parameter != nullptr)
        slot = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameterState(), id, slider);
    slider.setParameterDefault (parameter);
    registerControl (slider, id);
    // Alt-drag trims go to the routes of this slider's parameter.
    slider.trimCallback = [this, id] (int source, float delta) { trimRoute (id, source, delta); };
}

void VelmoraEditor::mouseDown (const juce::MouseEvent& e)
{
    // Only popup-menu clicks open a menu; all other mouse-downs are ignored here.
    if (!e.mods.isPopupMenu())
        return;
    // The walk goes from the clicked component up to the editor, and the nearest registered
    // ancestor decides which parameter's menu opens.
    for (auto* c = e.originalComponent; c != nullptr && c != this; c = c->getParentComponent())
        if (const auto found = controlRegistry.find (c); found != controlRegistry.end())
        {
            showParameterMenu (found->second);
            return;
        }
}

void VelmoraEditor::openMenu (juce::PopupMenu menu, std::function<void (int)> chosen)
{
    // An empty menu is never shown. When presentMenu is set, it takes over display and receives
    // the callback in place of JUCE's asynchronous popup.
    if (menu.getNumItems() == 0)
        return;
    if (presentMenu)
    {
        presentMenu (menu, std::move (chosen));
        return;
    }
    menu.setLookAndFeel (&lookAndFeel);
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(), std::move (chosen));
}

void VelmoraEditor::placeLearnAnchor()
{
    const auto at = content.getMouseXYRelative();
    // The anchor is set to (−1, −1) when the mouse lies outside the content area, and is kept as
    // the mouse position otherwise.
    learnBannerAnchor = at.x < 0 || at.y < 0 || at.x >= content.getWidth() || at.y >= content.getHeight()
                            ? juce::Point<int> (-1, -1)
                            : at;
}

//==============================================================================
void VelmoraEditor::addModulateMenu (juce::PopupMenu& menu, const juce::String& id, int base)
{
    // A missing parameter adds nothing, which leaves the menu without a MODULATE section.
    auto* parameter = parameterState().getParameter (id);
    if (parameter == nullptr)
        return;
    menu.addSectionHeader ("MODULATE  " + parameter->getName (24).toUpperCase());
    for (int s = 0; s < velmora::kModulationSourceCount; ++s)
    {
        // The current route depth as a whole percent. A zero here means the source is unrouted for
        // this parameter.
        const int cur = percentOf (processor.modulation.routeDepth (id, s));
        juce::PopupMenu sub;
        for (const int d : kDepthSteps)
            sub.addItem (base + kDepthOffset + kSourceStride * s + d, signedPercent (d) + " %", true, d == cur);
        sub.addSeparator();
        // Off is disabled when there is no route to remove.
        sub.addItem (base + kOffOffset + kSourceStride * s, "Off", cur != 0, false);
        juce::String title (velmora::ModulationSourceNames[(size_t) s]);
        if (cur != 0)
            title << "   (" << signedPercent (cur) << " %)";
        // The source's submenu is ticked and its title shows the depth whenever a route exists.
        menu.addSubMenu (title, sub, true, nullptr, cur != 0);
    }
}

juce::PopupMenu VelmoraEditor::buildParameterMenu (const juce::String& id)
{
    juce::PopupMenu menu;
    if (id.isEmpty())
        return menu;
    const int index = processor.ccMap.indexOfParameter (id);
    // cc is −1 when the parameter has no map index, or when its index falls outside the map's
    // table.
    const int cc = index >= 0 && index < quorin::MidiCcMap::kMaxParameters ? processor.ccMap.paramToCc[(size_t) index] : -1;
    // Only float parameters outside the LFO, TIDE and DICE prefixes can be modulation targets.
    if (dynamic_cast<juce::AudioParameterFloat*> (parameterState().getParameter (id)) != nullptr && !isUnmodulatedPrefix (id))
    {
        addModulateMenu (menu, id, kModulateBase);
        menu.addSeparator();
    }
    menu.addSectionHeader (cc < 0 ? juce::String ("MIDI: not mapped") : "MIDI CC " + juce::String (cc));
    // Items 1 to 3 are tested before the modulation range in parameterMenuChosen, so kModulateBase
    // must lie above 3 to keep these ids distinct.
    menu.addItem (1, "MIDI Learn...");
    menu.addItem (2, "Clear mapping", cc >= 0);
    menu.addSeparator();
    menu.addItem (3, "Clear ALL MIDI mappings");
    return menu;
}

void VelmoraEditor::showParameterMenu (const juce::String& id)
{
    if (id.isEmpty())
        return;
    placeLearnAnchor();
    // The menu opens asynchronously, so the callback checks the SafePointer and does nothing if
    // the editor has already been deleted.
    openMenu (buildParameterMenu (id),
              [safe = juce::Component::SafePointer<VelmoraEditor> (this), id] (int result)
              {
                  if (safe != nullptr)
                      safe->parameterMenuChosen (id, result);
              });
}

void VelmoraEditor::parameterMenuChosen (const juce::String& id, int result)
{
    auto& map = processor.ccMap;
    if (result == 1)
        map.armLearn (id);
    else if (result == 2)
    {
        // The map index is looked up again when the choice is made, and clearing is skipped if the
        // index is out of range.
        const int index = map.indexOfParameter (id);
        if (index >= 0 && index < quorin::MidiCcMap::kMaxParameters)
            map.clearMapping (index);
    }
    else if (result == 3)
        map.clearAllMappings();
    else if (result >= kModulateBase)
        if (const auto route = decodeModulationItem (result, kModulateBase))
            setRoute (id, route->source, route->depth);
}

//==============================================================================
juce::PopupMenu VelmoraEditor::buildFilterPadMenu (const juce::String& xId, const juce::String& yId)
{
    juce::PopupMenu menu;
    // The filter-type choices appear only on a pad whose X axis is cutoff. The entry matching the
    // rounded current type is ticked.
    if (xId == "cutoff")
    {
        const int type = roundedPlain (parameterState().getParameter ("filter_type"));
        menu.addSectionHeader ("FILTER");
        for (int k = 0; k < 4; ++k)
            menu.addItem (kFilterTypeItems + k, kFilterTypeNames[k], true, k == type);
        menu.addSeparator();
    }
    // If an axis id has no parameter, the raw id is used as its title.
    const auto axisTitle = [this] (const juce::String& id)
    {
        auto* parameter = parameterState().getParameter (id);
        return parameter != nullptr ? parameter->getName (24).toUpperCase() : id;
    };
    menu.addSectionHeader ("X  -  " + axisTitle (xId));
    addModulateMenu (menu, xId, kModulateBase);
    menu.addItem (1, "MIDI learn X...");
    menu.addSeparator();
    menu.addSectionHeader ("Y  -  " + axisTitle (yId));
    // The Y axis uses its own base so its items can share one menu with the X axis items.
    addModulateMenu (menu, yId, kPadYModulateBase);
    menu.addItem (2, "MIDI learn Y...");
    return menu;
}

void VelmoraEditor::showFilterPadMenu (const juce::String& xId, const juce::String& yId)
{
    // If one axis id is empty, the plain parameter menu opens for the other one. If both are
    // empty, showParameterMenu returns without opening anything.
    if (xId.isEmpty() || yId.isEmpty())
    {
        showParameterMenu (xId.isEmpty() ? yId : xId);
        return;
    }
    placeLearnAnchor();
    openMenu (buildFilterPadMenu (xId, yId),
              [safe = juce::Component::SafePointer<VelmoraEditor> (this), xId, yId] (int result)
              {
                  if (safe != nullptr)
                      safe->filterPadMenuChosen (xId, yId, result);
              });
}

void VelmoraEditor::filterPadMenuChosen (const juce::String& xId, const juce::String& yId, int result)
{
    if (result == 1 || result == 2)
        processor.ccMap.armLearn (result == 1 ? xId : yId);
    else if (result >= kFilterTypeItems && result < kFilterTypeItems + 4)
        setPlainFromMenu (parameterState().getParameter ("filter_type"), (float) (result - kFilterTypeItems));
    else if (const auto y = decodeModulationItem (result, kPadYModulateBase))
        setRoute (yId, y->source, y->depth);
    else if (const auto x = decodeModulationItem (result, kModulateBase))
        setRoute (xId, x->source, x->depth);
}

//==============================================================================
juce::PopupMenu VelmoraEditor::buildLfoSyncShapeMenu()
{
    juce::PopupMenu menu;
    // Item ids are 10000·block plus 1 for rate learn, 100 + index for a sync choice, and 200 +
    // index for a shape choice. For example, LFO 2 at "1/8" is 10104.
    for (int b = 0; b < 3; ++b)
    {
        const auto& block = kMotionBlocks[b];
        menu.addSectionHeader (block.title);
        const int sync = roundedPlain (parameterState().getParameter (block.sync));
        juce::PopupMenu syncMenu;
        for (int j = 0; j < (int) std::size (kSyncNames); ++j)
            syncMenu.addItem (10000 * b + 100 + j, kSyncNames[j], true, j == sync);
        // The Sync submenu is ticked whenever sync is set to anything other than Free (index 0).
        menu.addSubMenu ("Sync", syncMenu, true, nullptr, sync != 0);
        if (block.shape != nullptr)
        {
            const int shape = roundedPlain (parameterState().getParameter (block.shape));
            juce::PopupMenu shapeMenu;
            for (int j = 0; j < (int) std::size (kShapeNames); ++j)
                shapeMenu.addItem (10000 * b + 200 + j, kShapeNames[j], true, j == shape);
            menu.addSubMenu ("Shape", shapeMenu);
        }
        menu.addItem (10000 * b + 1, "MIDI learn rate...");
        if (b < 2)
            menu.addSeparator();
    }
    return menu;
}

void VelmoraEditor::showLfoSyncShapeMenu()
{
    openMenu (buildLfoSyncShapeMenu(),
              [safe = juce::Component::SafePointer<VelmoraEditor> (this)] (int result)
              {
                  if (safe != nullptr)
                      safe->lfoSyncShapeMenuChosen (result);
              });
}

void VelmoraEditor::lfoSyncShapeMenuChosen (int result)
{
    // Trace: 10104 gives block 1 and r = 104, which sets LFO 2's sync to plain value 4.
    const int b = result / 10000;
    const int r = result % 10000;
    // A result of zero or less, or a block beyond the three entries in kMotionBlocks, changes
    // nothing.
    if (result <= 0 || b > 2)
        return;
    const auto& block = kMotionBlocks[b];
    if (r == 1)
        processor.ccMap.armLearn (block.rate);
    else if (r >= 100 && r <= 110)
        setPlainFromMenu (parameterState().getParameter (block.sync), (float) (r - 100));
    else if (r >= 200 && r <= 204 && block.shape != nullptr)
        setPlainFromMenu (parameterState().getParameter (block.shape), (float) (r - 200));
}

//==============================================================================
void VelmoraEditor::connectParameterMenus()
{
    const auto parameterMenu = [this] (const juce::String& id) { showParameterMenu (id); };
    const auto padMenu = [this] (const juce::String& x, const juce::String& y) { showFilterPadMenu (x, y); };
    // One getter, which reads the processor's live modulation per id, is shared by every screen
    // that draws modulation.
    const velmora::ModulationGetter live = [this] (const juce::String& id) { return processor.modulation.liveModulation (id); };

    if (filterPad != nullptr)
    {
        filterPad->onParameterMenu = parameterMenu;
        filterPad->onAxesMenu = padMenu;
    }
    if (filterScreen != nullptr)
    {
        filterScreen->onParameterMenu = parameterMenu;
        filterScreen->onAxesMenu = padMenu;
        filterScreen->modulationGetter = live;
    }
    if (engineScreen != nullptr)
        engineScreen->modulationGetter = live;
    // This generic lambda lets screens of different types share the same wiring.
    const auto connectNodeScreen = [&] (auto* screen)
    {
        if (screen == nullptr)
            return;
        screen->onNodeMenu = padMenu;
        screen->modulationGetter = live;
    };
    connectNodeScreen (envelopeScreen.get());
    connectNodeScreen (oscAScreen.get());
    connectNodeScreen (oscBScreen.get());
    connectNodeScreen (noiseScreen.get());
    for (auto* graph : {filterEnvGraph.get(), ampEnvGraph.get(), env1Graph.get(), env2Graph.get()})
        if (graph != nullptr)
        {
            graph->onParameterMenu = parameterMenu;
            graph->onAxesMenu = padMenu;
        }
    // The element type is spelled out so the four pointers form one list even when their static
    // types differ.
    for (SourceTile* tile : std::initializer_list<SourceTile*>{lfo1Tile.get(), lfo2Tile.get(), tideTile.get(), diceTile.get()})
        if (tile != nullptr)
            tile->onParameterMenu = parameterMenu;
    if (routesView != nullptr)
    {
        routesView->onRemove = [this] (const juce::String& id, int source) { removeRoute (id, source); };
        routesView->onOpen = parameterMenu;
    }
    if (motionScreen != nullptr)
    {
        motionScreen->onMenu = [this] { showLfoSyncShapeMenu(); };
        motionScreen->routeSummary = [this] { return routesSummary(); };
    }
    // The click position is converted into the content's own coordinates before it is passed on.
    content.onPopupClick = [this] (const juce::MouseEvent& e) { contentPopupClick (e.getEventRelativeTo (&content).getPosition()); };

    // Every registered slider trims its own routes with Alt-drag.
    for (const auto& [component, id] : controlRegistry)
        if (auto* slider = dynamic_cast<MidiSlider*> (component))
            slider->trimCallback = [this, id = id] (int source, float delta) { trimRoute (id, source, delta); };
}

//==============================================================================
juce::String VelmoraEditor::routesSummary() const
{
    const auto& routes = processor.modulation.routes;
    // With no routes, the summary shows a hint in place of an empty string.
    if (routes.empty())
        return "no mod routes  -  right-click a knob";
    juce::StringArray parts;
    for (const auto& route : routes)
    {
        // The source index is clamped into the names table, so an out-of-range source prints the
        // nearest valid name.
        const auto source = velmora::ModulationSourceNames[(size_t) juce::jlimit (0, velmora::kModulationSourceCount - 1, (int) route.source)];
        // Each part reads source, a UTF-8 arrow, the target name cut to 12 characters, then the
        // rounded signed percent. For example, depth −0.35 prints "−35%". A route with a null
        // target gets an empty name.
        parts.add (juce::String (source) + juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92"))
                   + (route.target != nullptr ? route.target->getName (12) : juce::String()) + " "
                   + signedPercent (percentOf (route.depth)) + "%");
    }
    return parts.joinIntoString ("   ");
}

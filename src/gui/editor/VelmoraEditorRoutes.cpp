// Modulation routes as the editor changes and shows them: single routes, trims, a rack section's
// random routes, the sliders' badges, the routes list and the motion screen's summary.
#include "gui/editor/VelmoraEditor.h"

#include "gui/look/RoutesView.h"
#include "processor/VelmoraProcessor.h"

#include <algorithm>
#include <cmath>

namespace editorRoutes
{
// Depths in percent. The randomizer picks one and a sign, then divides by 100, giving ±0.10 to
// ±0.50.
constexpr int kRandomModulationDepths[] = {10, 15, 25, 35, 50};

// Used only when modulationRandom is null, which lets a set generator replace it.
juce::Random& threadModulationRandom()
{
    // Seeded randomly on first use in each thread.
    thread_local juce::Random generator;
    return generator;
}

// A route without a target matches no id.
bool routeTargets (const velmora::ModRoute& route, const juce::String& id)
{
    return route.target != nullptr && route.target->paramID == id;
}
} // namespace editorRoutes

using namespace editorRoutes;

// Depth is clamped to [-1, 1] before it is stored, so trimRoute at 0.9 with delta 0.2 stores 1.0.
// Each change is committed on its own, then the badges are rebuilt.
void VelmoraEditor::setRoute (const juce::String& id, int source, float depth)
{
    processor.modulation.setRoute (id, source, juce::jlimit (-1.0f, 1.0f, depth));
    processor.commitModsEdit();
    refreshRouteBadges();
}

void VelmoraEditor::trimRoute (const juce::String& id, int source, float delta)
{
    setRoute (id, source, processor.modulation.routeDepth (id, source) + delta);
}

void VelmoraEditor::removeRoute (const juce::String& id, int source)
{
    setRoute (id, source, 0.0f);
}

//==============================================================================
std::vector<juce::String> VelmoraEditor::effectsSectionParameters (int section) const
{
    // Collects the float parameters of visible MidiSliders placed directly on content whose centre
    // lies in the section's area. The order follows controlRegistry, and duplicate ids are kept
    // once.
    std::vector<juce::String> ids;
    if (section < 0 || section >= velmora::EditorAreas::kRackSections)
        return ids;
    const auto area = areas.rackArea[(size_t) section];
    for (const auto& [component, id] : controlRegistry)
    {
        if (dynamic_cast<MidiSlider*> (component) == nullptr || !component->isVisible()
            || component->getParentComponent() != &content)
            continue;
        const auto bounds = component->getBounds();
        // The centre is taken with integer halves. Example: x 100 and width 41 give a centre x of
        // 120.
        if (!area.contains (bounds.getX() + bounds.getWidth() / 2, bounds.getY() + bounds.getHeight() / 2))
            continue;
        if (dynamic_cast<juce::AudioParameterFloat*> (parameterState().getParameter (id)) == nullptr)
            continue;
        if (std::find (ids.begin(), ids.end(), id) == ids.end())
            ids.push_back (id);
    }
    return ids;
}

// An empty menu is returned when the section has no parameters. "Remove" is enabled only when some
// route targets one of them. Item ids 1 and 2 are the ones effectsSectionMenuChosen expects.
juce::PopupMenu VelmoraEditor::buildEffectsSectionMenu (int section)
{
    juce::PopupMenu menu;
    const auto ids = effectsSectionParameters (section);
    if (ids.empty())
        return menu;
    const auto& routes = processor.modulation.routes;
    const bool routed = std::any_of (routes.begin(), routes.end(),
                                     [&ids] (const velmora::ModRoute& route)
                                     {
                                         return std::any_of (ids.begin(), ids.end(),
                                                             [&route] (const juce::String& id) { return routeTargets (route, id); });
                                     });
    const auto title = (size_t) section < rack.size() ? rack[(size_t) section].title : juce::String();
    menu.addSectionHeader (title + "  MODULATION");
    menu.addItem (1, "Randomize Effect Modulation");
    menu.addItem (2, "Remove all Modulation", routed);
    return menu;
}

void VelmoraEditor::showEffectsSectionMenu (int section)
{
    openMenu (buildEffectsSectionMenu (section),
              [safe = juce::Component::SafePointer<VelmoraEditor> (this), section] (int result)
              {
                  if (safe != nullptr)
                      safe->effectsSectionMenuChosen (section, result);
              });
}

// 1 randomizes and 2 clears, both over the section's current parameters. A dismissal (0) does
// nothing.
void VelmoraEditor::effectsSectionMenuChosen (int section, int result)
{
    if (result == 1 || result == 2)
        randomizeEffectModulation (effectsSectionParameters (section), result == 1);
}

// Each parameter first loses its route on every source. When randomizing, it then gets exactly one
// route from a random source. Example: magnitude 25 with positive false stores -0.25.
void VelmoraEditor::randomizeEffectModulation (const std::vector<juce::String>& ids, bool randomize)
{
    auto& random = modulationRandom != nullptr ? *modulationRandom : threadModulationRandom();
    auto& modulation = processor.modulation;
    for (const auto& id : ids)
    {
        for (int s = 0; s < velmora::kModulationSourceCount; ++s)
            modulation.setRoute (id, s, 0.0f);
        if (!randomize)
            continue;
        const bool positive = random.nextBool();
        const int magnitude = kRandomModulationDepths[random.nextInt ((int) std::size (kRandomModulationDepths))];
        const int source = random.nextInt (velmora::kModulationSourceCount);
        modulation.setRoute (id, source, (float) (positive ? magnitude : -magnitude) / 100.0f);
    }
    // The whole section is one step to undo.
    processor.commitModsEdit();
    refreshRouteBadges();
}

//==============================================================================
int VelmoraEditor::effectsSectionTitleAt (juce::Point<int> position) const
{
    // Each title's hit box starts 14 px right of its area's left edge and spans the title width
    // plus 21. It runs from the area's top for the smaller of the area height and 32. Example:
    // area x 200 and title width 60.2 (ceil 61) accept x from 214 up to 296. It returns -1 when no
    // title is hit.
    const auto font = velmora::sectionTitleFont();
    for (int k = 0; k < velmora::EditorAreas::kRackSections && (size_t) k < rack.size(); ++k)
    {
        const auto area = areas.rackArea[(size_t) k];
        if (area.isEmpty())
            continue;
        const int tw = (int) std::ceil (font.getStringWidthFloat (rack[(size_t) k].title));
        const int left = area.getX() + 14;
        if (position.x >= left && position.x < left + tw + 21 && position.y >= area.getY()
            && position.y < area.getY() + std::min (area.getHeight(), 32))
            return k;
    }
    return -1;
}

// Section titles are tested first. After that, only clicks in the top 80 px count. In a plugin,
// anywhere in that strip opens the product menu; standalone, only clicks on the wordmark (mark
// padded 4, text padded 6) do.
void VelmoraEditor::contentPopupClick (juce::Point<int> position)
{
    if (const int section = effectsSectionTitleAt (position); section >= 0)
    {
        showEffectsSectionMenu (section);
        return;
    }
    if (position.y > 80)
        return;
    if (!processor.isStandalone())
    {
        showProductMenu();
        return;
    }
    const auto wordmark = velmora::makeWordmarkLayout();
    const auto p = position.toFloat();
    if (wordmark.markArea.expanded (4.0f).contains (p) || wordmark.textArea.expanded (6.0f).contains (p))
        showProductMenu();
}

//==============================================================================
void VelmoraEditor::refreshRouteBadges()
{
    const auto& modulation = processor.modulation;
    // Rebuilt from scratch: each MidiSlider's badges follow route order, with live set to -1 until
    // followRouteBadges fills it. Sliders with no route get combinedPos -1 and are left out of
    // badgedSliders.
    badgedSliders.clear();
    for (const auto& [component, id] : controlRegistry)
    {
        auto* slider = dynamic_cast<MidiSlider*> (component);
        if (slider == nullptr)
            continue;
        slider->badges.clear();
        for (const auto& route : modulation.routes)
            if (routeTargets (route, id))
                slider->badges.push_back ({route.source, route.depth, -1.0f, route.slot});
        if (slider->badges.empty())
            slider->combinedPos = -1.0f;
        else
            badgedSliders.push_back ({slider, id});
        slider->repaint();
    }
    if (routesView != nullptr)
    {
        routesView->rows.clear();
        // One row per route that has a target, with the parameter's name shortened by getName
        // (14).
        for (const auto& route : modulation.routes)
            if (route.target != nullptr)
                routesView->rows.push_back ({route.target->paramID, route.target->getName (14), route.source, route.depth});
        routesView->repaint();
    }
    // Remembering routeVersion lets followRouteBadges rebuild only after the routes change.
    routesGenerationSeen = modulation.routeVersion;
}

void VelmoraEditor::followRouteBadges()
{
    const auto& modulation = processor.modulation;
    if (modulation.routeVersion != routesGenerationSeen)
        refreshRouteBadges();
    // A slot outside 0..kMaxModRoutes-1, such as -1, reads as -1 instead of indexing the array.
    const auto liveAt = [] (const std::atomic<float>* values, int slot)
    { return slot >= 0 && slot < velmora::kMaxModRoutes ? values[slot].load (std::memory_order_relaxed) : -1.0f; };
    for (auto& entry : badgedSliders)
    {
        auto& slider = *entry.slider;
        // The badges were built in route order, so the first one is the parameter's first route.
        for (auto& badge : slider.badges)
            badge.live = liveAt (modulation.liveOwn, badge.slot);
        // The combined position is the total live value at the first badge's slot.
        slider.combinedPos = slider.badges.empty() ? -1.0f : liveAt (modulation.liveTotal, slider.badges.front().slot);
        slider.repaint();
    }
}

/*
 * Edits the modulation routes on the message thread and hands them to the audio side. setRoute and
 * readMods change the routes vector through findRoute and appendRoute. Each route holds a slot
 * index into the fixed liveOwn and liveTotal arrays, and freeSlot releases that slot and zeroes
 * its values. Both setRoute and readMods finish a change with publishRoutes, which copies the
 * vector into publishedRoutes under routeLock and raises routesChanged. writeMods and readMods
 * turn the vector into a MODS tree and back.
 */
#include "parameters/ModulationState.h"

#include "platform/ScopedSpinLock.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
// Pins a source index into the valid range: -1 becomes 0, and any value at or past
// kModulationSourceCount becomes the last source.
int clampSource (int source)
{
    return std::clamp (source, 0, kModulationSourceCount - 1);
}
} // namespace

ModulationState::ModulationState() : tide (std::make_unique<TideGenerator>())
{
    routes.reserve (kMaxModRoutes);
}

ModulationState::~ModulationState() = default;

ModRoute* ModulationState::findRoute (const juce::String& parameterId, int source)
{
    for (auto& route : routes)
        if (route.source == source && route.target->getParameterID() == parameterId)
            return &route;
    return nullptr;
}

void ModulationState::appendRoute (juce::RangedAudioParameter& target, std::atomic<float>& rawValue, int source,
                                   float depth)
{
    // Takes the lowest free slot. When all kMaxModRoutes slots are in use, the route is dropped
    // and nothing reports it.
    const auto free = std::find (std::begin (slotInUse), std::end (slotInUse), false);
    if (free == std::end (slotInUse))
        return;
    *free = true;

    ModRoute route;
    route.target = &target;
    route.rawValue = &rawValue;
    route.source = clampSource (source);
    route.depth = std::clamp (depth, -1.0f, 1.0f);
    // The slot index stays fixed for the route's life, so its live values stay attached to it even
    // when erasing another route shifts its position in routes.
    route.slot = static_cast<std::int32_t> (free - std::begin (slotInUse));
    routes.push_back (route);
}

void ModulationState::freeSlot (std::int32_t slot)
{
    if (slot < 0 || slot >= kMaxModRoutes)
        return;
    slotInUse[slot] = false;
    // Zeroing here means a later route given this slot starts its live readout at 0 instead of
    // showing the previous route's value.
    liveOwn[slot].exchange (0.0f);
    liveTotal[slot].exchange (0.0f);
}

void ModulationState::setRoute (const juce::String& parameterId, int source, float depth)
{
    // A NaN would pass every clamp and reach the parameter through the audio side.
    if (parameters == nullptr || !std::isfinite (depth))
        return;

    depth = std::clamp (depth, -1.0f, 1.0f);
    // Routes are stored with the clamped source, so the search uses it too; otherwise an
    // out-of-range source would add a second route on the same pair.
    source = clampSource (source);
    // Example: a depth of 0.00005 removes an existing route, or adds nothing when the pair has
    // none.
    const bool removes = std::abs (depth) < ModRoute::kMinDepth;

    if (auto* existing = findRoute (parameterId, source))
    {
        if (removes)
        {
            freeSlot (existing->slot);
            routes.erase (routes.begin() + (existing - routes.data()));
        }
        else
        {
            existing->depth = depth;
        }
        publishRoutes();
        return;
    }

    // This check runs only after the search, so an existing route can still be changed or removed
    // when the list is full.
    if (removes || static_cast<int> (routes.size()) >= kMaxModRoutes)
        return;
    auto* target = parameters->getParameter (parameterId);
    auto* rawValue = parameters->getRawParameterValue (parameterId);
    if (target == nullptr || rawValue == nullptr)
        return;

    appendRoute (*target, *rawValue, source, depth);
    publishRoutes();
}

float ModulationState::routeDepth (const juce::String& parameterId, int source) const
{
    for (const auto& route : routes)
        if (route.source == source && route.target->getParameterID() == parameterId)
            return route.depth;
    return 0.0f;
}

float ModulationState::liveModulation (const juce::String& parameterId) const
{
    for (const auto& route : routes)
        if (route.target->getParameterID() == parameterId)
            return liveTotal[route.slot].load();
    return -1.0f;
}

void ModulationState::clearRoutes()
{
    for (const auto& route : routes)
        freeSlot (route.slot);
    routes.clear();
}

void ModulationState::publishRoutes()
{
    ++routeVersion;
    const ScopedSpinLock lock (routeLock);
    publishedCount = static_cast<std::int32_t> (routes.size());
    for (std::size_t i = 0; i < routes.size(); ++i)
    {
        publishedRoutes[i] = routes[i];
        // Amounts are zeroed in the copy; the audio side computes them again from sourceValues in
        // applyRouteAmounts.
        publishedRoutes[i].amount = 0.0f;
    }
    // Stored with release while the lock is still held, so an audio thread that reads it with
    // acquire and then takes the lock sees the whole copied table.
    routesChanged.store (true, std::memory_order_release);
}

juce::ValueTree ModulationState::writeMods() const
{
    juce::ValueTree mods ("MODS");
    for (const auto& route : routes)
    {
        juce::ValueTree child ("R");
        child.setProperty ("id", route.target->getParameterID(), nullptr);
        child.setProperty ("src", static_cast<int> (route.source), nullptr);
        child.setProperty ("amt", static_cast<double> (route.depth), nullptr);
        mods.appendChild (child, nullptr);
    }
    return mods;
}

void ModulationState::readMods (const juce::ValueTree& tree)
{
    clearRoutes();

    if (tree.isValid() && tree.hasType ("MODS"))
    {
        for (const auto& child : tree)
        {
            const auto amount = static_cast<float> (static_cast<double> (child.getProperty ("amt")));
            const int source = clampSource (static_cast<int> (child.getProperty ("src")));
            const auto id = child.getProperty ("id").toString();

            // A non-finite amount in a file must not become a route.
            if (parameters == nullptr || !std::isfinite (amount) || std::abs (amount) < ModRoute::kMinDepth ||
                static_cast<int> (routes.size()) >= kMaxModRoutes)
                continue;

            // A file that names the same pair twice keeps the later depth: two children with amt
            // 0.3 and then 0.6 leave one route at 0.6.
            if (auto* existing = findRoute (id, source))
            {
                existing->depth = std::clamp (amount, -1.0f, 1.0f);
                continue;
            }
            auto* target = parameters->getParameter (id);
            auto* rawValue = parameters->getRawParameterValue (id);
            if (target != nullptr && rawValue != nullptr)
                appendRoute (*target, *rawValue, source, amount);
        }
    }

    // Publishes even when the tree was invalid or empty, which sends the audio side an empty
    // table.
    publishRoutes();
}

void ModulationState::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 1.0 ? static_cast<float> (newSampleRate) : 48000.0f;
    lfo1 = {};
    lfo2 = {};
    env1 = {};
    env2 = {};
    oscAEnv = {};
    oscBEnv = {};
}
} // namespace velmora

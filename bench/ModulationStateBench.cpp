#include <benchmark/benchmark.h>

#include "../tests/support/LayoutHost.h"
#include "parameters/ModulationState.h"

namespace modulationStateBench
{
namespace
{
// A modulation state wired to the instrument edition's parameters, with routes on the first
// routeCount parameters, already taken by the audio side.
struct RoutedState
{
    explicit RoutedState (int routeCount)
    {
        mods.parameters = &host.state;
        const auto& parameters = host.getParameters();
        for (int i = 0; i < routeCount; ++i)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
            mods.setRoute (parameter->getParameterID(), i % velmora::kModulationSourceCount, 0.5f);
        }
        mods.takePublishedRoutes();
        for (int s = 0; s < velmora::kModulationSourceCount; ++s)
            mods.sourceValues[s] = 0.25f;
        mods.applyRouteAmounts();
    }

    std::atomic<float>* rawValueOf (int index)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (host.getParameters()[index]);
        return host.state.getRawParameterValue (parameter->getParameterID());
    }

    velmora::test::LayoutHost host{velmora::Edition::instrument};
    velmora::ModulationState mods;
};

// What the audio side does with the routes once per block: look for a new table, then the
// amounts and the live values of every route.
void routeBookkeepingPerBlock (benchmark::State& state)
{
    RoutedState routed (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        routed.mods.takePublishedRoutes();
        routed.mods.applyRouteAmounts();
        benchmark::DoNotOptimize (routed.mods.audioRoutes);
    }
}
BENCHMARK (routeBookkeepingPerBlock)->Arg (0)->Arg (8)->Arg (48);

// The same block when the message thread has published a new table since the last one.
void routeBookkeepingWithNewTable (benchmark::State& state)
{
    RoutedState routed (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        routed.mods.routesChanged = true;
        routed.mods.takePublishedRoutes();
        routed.mods.applyRouteAmounts();
        benchmark::DoNotOptimize (routed.mods.audioRoutes);
    }
}
BENCHMARK (routeBookkeepingWithNewTable)->Arg (8)->Arg (48);

// One modulatedValue call with routeCount routes in the table: of a routed parameter (arg 1)
// or of one without a route (arg 0), which scans the whole table for nothing.
void modulatedValue (benchmark::State& state)
{
    const int routeCount = static_cast<int> (state.range (0));
    RoutedState routed (routeCount);
    auto* raw = routed.rawValueOf (state.range (1) != 0 ? 0 : routeCount + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize (routed.mods.modulatedValue (raw));
}
BENCHMARK (modulatedValue)->Args ({0, 0})->Args ({8, 1})->Args ({48, 1})->Args ({48, 0});
} // namespace
} // namespace modulationStateBench

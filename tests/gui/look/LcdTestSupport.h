#pragma once

#include "gui/look/ViewCallbacks.h"
#include "parameters/ModulationState.h"

#include "support/HostRecorder.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::test
{
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A real parameter state of the instrument edition, a real modulation state on it and a host
// listener, as the editor hands them to the screens.
struct LcdFixture : ::testing::Test
{
    LcdFixture()
    {
        mods.parameters = &host.state;
        host.addListener (&recorder);
    }
    ~LcdFixture() override { host.removeListener (&recorder); }

    // Sets a plain value as the host would, then forgets what the recorder heard of it.
    void set (const juce::String& id, float plain)
    {
        auto& p = host.parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
        recorder.clear();
    }
    // Stores a value straight into the parameter, past every range (as a NaN from automation lands).
    void setRaw (const juce::String& id, float value) { *host.state.getRawParameterValue (id) = value; }
    float plain (const juce::String& id) const { return host.state.getRawParameterValue (id)->load(); }
    int indexOf (const juce::String& id) const { return host.parameter (id).getParameterIndex(); }

    // Routes LFO 1 onto the id and makes the route's live value g, as the audio side would publish it.
    void setLive (const juce::String& id, float g)
    {
        mods.setRoute (id, 0, 0.5f);
        for (const auto& route : mods.routes)
            if (route.target->getParameterID() == id)
                mods.liveTotal[route.slot] = g;
    }

    ModulationGetter getter()
    {
        return [this] (const juce::String& id) { return mods.liveModulation (id); };
    }

    LayoutHost host{Edition::instrument};
    ModulationState mods;
    HostRecorder recorder;
};
} // namespace velmora::test

/*
 * Fake MIDI input devices for tests. The test edits a FakeDeviceState to choose which devices are
 * present and which fail to open, and FakeDevices answers from it. Each opened port holds a shared
 * pointer to that state and erases its entry from open when destroyed, so send reaches only
 * identifiers whose port is still alive.
 */
#pragma once

#include "parameters/MidiInputDevices.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace velmora::test
{
// Devices that tests plug in and out; open ports are tracked so tests can send through them.
struct FakeDeviceState
{
    juce::Array<juce::MidiDeviceInfo> present;
    juce::StringArray failing;
    std::map<juce::String, juce::MidiInputCallback*> open;
    std::map<juce::String, int> timesOpened;

    void send (const juce::String& identifier, int controller, int value)
    {
        // ASSERT_TRUE fails the test and returns from send, so an identifier that is not open is
        // never looked up.
        ASSERT_TRUE (open.count (identifier)) << identifier << " is not open";
        open[identifier]->handleIncomingMidiMessage (nullptr,
                                                     juce::MidiMessage::controllerEvent (1, controller, value));
    }
    juce::StringArray openIds() const
    {
        juce::StringArray ids;
        for (const auto& entry : open)
            ids.add (entry.first);
        return ids;
    }
};

class FakeDevices : public quorin::MidiInputDevices
{
public:
    explicit FakeDevices (std::shared_ptr<FakeDeviceState> s) : state (std::move (s)) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override { return state->present; }

    std::unique_ptr<Port> open (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        // A failing device gets no port, is not recorded as open and is not counted in
        // timesOpened.
        if (state->failing.contains (identifier))
            return nullptr;
        // Opening an identifier again replaces its stored callback with the new one.
        state->open[identifier] = &callback;
        ++state->timesOpened[identifier];
        return std::make_unique<FakePort> (state, identifier);
    }

private:
    struct FakePort : Port
    {
        FakePort (std::shared_ptr<FakeDeviceState> s, juce::String i) : state (std::move (s)), id (std::move (i)) {}
        ~FakePort() override { state->open.erase (id); }
        juce::String getIdentifier() const override { return id; }
        std::shared_ptr<FakeDeviceState> state;
        juce::String id;
    };

    std::shared_ptr<FakeDeviceState> state;
};
} // namespace velmora::test

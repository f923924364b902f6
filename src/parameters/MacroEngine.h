#pragma once

#include "parameters/MacroDef.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace velmora
{
class ModulationState;
}

namespace velmora::macros
{
// Moves each macro's targets when the macro moves, on a message-thread timer, through the
// host-notifying path so hosts record the movements like any automation. Never on the audio
// thread.
class MacroEngine : public juce::Timer
{
public:
    static constexpr int kTickMs = 33;

    ~MacroEngine() override = default;

    // Wires the engine to the parameter state (the ids "engine" and "macro1".."macro5"), starts
    // the timer and takes the modulation state, which may be null. The first tick afterwards
    // adopts the macros as they are.
    void attach (juce::AudioProcessorValueTreeState& state, ModulationState* modulationState);

    void timerCallback() override;

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    std::atomic<float>* engineValue = nullptr;
    std::atomic<float>* macroValues[kMacroCount]{};
    ModulationState* modulation = nullptr;
    float lastMacro[kMacroCount]{};
    std::int32_t lastEngine = -1;
    // Raised by whoever replaces many parameter values at once (a sound, a state, an undo
    // step): the next tick takes the macros as they are and moves no target.
    std::atomic<bool> resyncPending{false};

private:
    int currentEngine() const;
    float currentMacro (int macro) const;
    void resync (int engine);
    void driveTargets (int macro);
};
} // namespace velmora::macros

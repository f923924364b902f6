/*
 * Turns macro movements into writes of their target parameters. attach caches the raw parameter
 * pointers, and each timer tick compares every macro's current value, modulated when a modulation
 * state is present, with the value it last acted on. Any macro that moved past kMovement has its
 * engine's targets driven. A change of engine, or a raised resyncPending, instead re-reads every
 * macro without touching any target, so values just loaded for the targets are kept.
 */
#include "parameters/MacroEngine.h"

#include "parameters/ModulationState.h"

#include <algorithm>
#include <cmath>

namespace velmora::macros
{
namespace
{
// A macro counts as moved only past this, so rounding noise never rewrites its targets.
constexpr float kMovement = 1.0e-4f;
} // namespace

void MacroEngine::attach (juce::AudioProcessorValueTreeState& state, ModulationState* modulationState)
{
    parameters = &state;
    engineValue = state.getRawParameterValue ("engine");
    for (int i = 0; i < kMacroCount; ++i)
    {
        macroValues[i] = state.getRawParameterValue ("macro" + juce::String (i + 1));
        lastMacro[i] = -1.0f;
    }
    startTimer (kTickMs);
    modulation = modulationState;
}

int MacroEngine::currentEngine() const
{
    return juce::roundToInt (engineValue->load());
}

float MacroEngine::currentMacro (int macro) const
{
    // A macro whose parameter was not found reads as its last value, so it never counts as moved.
    const auto* raw = macroValues[macro];
    if (raw == nullptr)
        return lastMacro[macro];
    return modulation != nullptr ? modulation->modulatedValue (raw) : raw->load();
}

void MacroEngine::resync (int engine)
{
    lastEngine = engine;
    for (int i = 0; i < kMacroCount; ++i)
        lastMacro[i] = currentMacro (i);
}

void MacroEngine::timerCallback()
{
    if (parameters == nullptr || engineValue == nullptr)
        return;

    const int engine = currentEngine();
    // lastEngine starts at -1, so the first tick after attach resyncs; the exchange runs before
    // the engine test, so a raised flag is cleared even when the engine also changed.
    if (resyncPending.exchange (false) || engine != lastEngine)
    {
        resync (engine);
        return;
    }

    for (int i = 0; i < kMacroCount; ++i)
        if (std::abs (currentMacro (i) - lastMacro[i]) > kMovement)
            driveTargets (i);
}

void MacroEngine::driveTargets (int macro)
{
    const float position = currentMacro (macro);
    // A macro value that is no number must not become a target value.
    if (!std::isfinite (position))
        return;

    // Positions run 0..100. For example, ATTACK at 50 on the FM engine gives t 0.5 and
    // dx_env_scale 3 + (0.3 - 3) x 0.5 = 1.65.
    const float t = std::clamp (position * 0.01f, 0.0f, 1.0f);
    for (const auto& target : macroDef (currentEngine(), macro).targets)
    {
        if (target.parameterId == nullptr)
            break;
        auto* parameter = parameters->getParameter (target.parameterId);
        if (parameter == nullptr)
            continue;
        const auto& range = parameter->getNormalisableRange();
        const float value = target.lo + (target.hi - target.lo) * t;
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    }
    // The macro is re-read and stored, so the next tick measures movement from the value these
    // targets were driven with.
    lastMacro[macro] = currentMacro (macro);
}
} // namespace velmora::macros

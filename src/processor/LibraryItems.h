#pragma once

#include "parameters/FmVoiceData.h"
#include "parameters/SoundApplication.h"
#include "processor/Block.h"
#include "processor/Roll.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

namespace velmora
{
class ModulationState;

// The parameters a user sound holds, in the order they are written: everything that shapes the
// sound, nothing of the transport, tempo, clock, master, swing, roll or MIDI output.
inline constexpr int numSoundParameterIds = 232;
extern const std::array<const char*, numSoundParameterIds> soundParameterIds;

// A "SOUND" item: each listed parameter the layout holds as its plain value, "dx_voice" (the
// voice's parameter bytes in Base64) and the routes as one "MODS" child.
juce::ValueTree soundItemTree (const juce::AudioProcessorValueTreeState& state, const FmVoiceData& voice,
                               const ModulationState& modulation);

// Applies a "SOUND" item as one undo step and makes it the current user sound under the name.
// Listed parameters the item holds take its values (values that are no finite number are
// skipped), older ids are migrated, the FM voice is replaced when the item holds a whole one,
// the routes are replaced by the item's, and the macros take the result as their new position.
// False, with nothing changed, for any other tree.
bool applySoundItem (SoundTarget& target, const juce::ValueTree& item, const juce::String& name);

// A "PATTERN" item: the block's strum type, spread, division and cells.
juce::ValueTree patternItemTree (const Block& block);

// Writes a "PATTERN" item's fields into the block, each brought into range; cells of the wrong
// length leave the block's cells. Human, accent and life stay. False, with nothing changed, for
// any other tree.
bool applyPatternItem (const juce::ValueTree& item, Block& block);

// A "ROLL" item: the steps, fingers and length, without a name.
juce::ValueTree rollItemTree (const Roll& roll);

// The roll of a "ROLL" item; nothing for any other tree or one without exactly eight steps.
std::optional<Roll> rollFromItem (const juce::ValueTree& item);
} // namespace velmora

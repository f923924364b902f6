#pragma once

#include "processor/Roll.h"
#include "processor/Stream.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace velmora
{
// The "STREAM" section: the song as saved with the processor state and as a progression file of
// the user library.
juce::ValueTree streamToTree (const Stream&);

// What a "STREAM" without any "BLOCK" means: a progression file without blocks is refused, while
// a saved state restores it as the empty song it was.
enum class EmptyStream
{
    refuse,
    accept
};

// Replaces the whole target and returns true when the tree is a "STREAM" section; false, with
// the target unchanged, for anything else and for a section without blocks unless accepted.
// Values read from outside are clamped to what the rest of the system can play.
bool streamFromTree (const juce::ValueTree&, Stream& target, EmptyStream = EmptyStream::refuse);

// The current roll with the name it was chosen under and whether it came from the user library.
struct NamedRoll
{
    Roll roll;
    juce::String name;
    bool user = false;
};

// The "SCRUGGS" section.
juce::ValueTree rollToTree (const NamedRoll&);

// Nothing unless the section holds exactly eight steps; missing fields take their defaults.
std::optional<NamedRoll> rollFromTree (const juce::ValueTree&);

// Removes the tree's first child of the section's type and appends the section.
void replaceSection (juce::ValueTree& tree, const juce::ValueTree& section);
} // namespace velmora
